#include "support/SimulatedAdapter.h"

#include <QDir>
#include <QFile>

namespace {

const char* const ScriptVariable = "QUILLMARK_ADAPTER_SCRIPT";
const char* const JournalVariable = "QUILLMARK_ADAPTER_JOURNAL";

}  // namespace

SimulatedAdapter::SimulatedAdapter(const QString& installationFolder, bool withRestart)
    : scriptPath(dir.filePath(QStringLiteral("script.txt"))), journalPath(dir.filePath(QStringLiteral("journal.txt")))
{
    const QString library = withRestart ? QStringLiteral(QUILLMARK_SIMULATED_ADAPTER) : QStringLiteral(QUILLMARK_PARTIAL_ADAPTER);
    QFile::copy(library, QDir(installationFolder).filePath(QStringLiteral("libsiutil.so")));
    script({});
    qputenv(ScriptVariable, QFile::encodeName(scriptPath));
    qputenv(JournalVariable, QFile::encodeName(journalPath));
}

SimulatedAdapter::~SimulatedAdapter()
{
    qunsetenv(ScriptVariable);
    qunsetenv(JournalVariable);
}

void SimulatedAdapter::script(const QStringList& rules) const
{
    QFile file(scriptPath);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write((rules.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QStringList SimulatedAdapter::journal() const
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList SimulatedAdapter::calls() const
{
    QStringList names;
    for (const QString& line : journal())
        names.append(line.section(QLatin1Char('('), 0, 0));
    return names;
}

QProcessEnvironment SimulatedAdapter::environment() const
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QString::fromLatin1(ScriptVariable), scriptPath);
    variables.insert(QString::fromLatin1(JournalVariable), journalPath);
    return variables;
}
