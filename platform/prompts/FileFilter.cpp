#include "platform/prompts/FileFilter.h"

namespace {

QString caseFreePattern(const QString& pattern)
{
    QString result;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

QStringList patternsOf(const QString& list)
{
    QStringList patterns;
    for (const QString& p : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns.append(p.trimmed());
    return patterns;
}

} // namespace

QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : patternsOf(parts[i + 1]))
            patterns.append(caseFreePattern(p));
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters;
}

