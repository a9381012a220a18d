#include "app/IpAddressEditor.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace {

constexpr int tipShownMs = 6000;

// The part of the address (0..3) that holds the character right before `cursor`.
qsizetype partAt(const QString& text, int cursor)
{
    return text.left(std::max(cursor - 1, 0)).count(QLatin1Char('.'));
}

// A part written as a number that no address part can be: more than three digits or above 255.
bool outOfRange(const QString& part)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(part).hasMatch() && (part.size() > 3 || part.toInt() > 255);
}

// Remembers the last entry it refused, which QLineEdit does not tell.
class AddressValidator : public QRegularExpressionValidator {
public:
    explicit AddressValidator(QObject* parent)
        : QRegularExpressionValidator(
              QRegularExpression(QStringLiteral("((25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])\\.){3}"
                                                "(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])")),
              parent)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        const State state = QRegularExpressionValidator::validate(input, pos);
        if (state == Invalid) {
            refusedText = input;
            refusedCursor = pos;
        }
        return state;
    }

    mutable QString refusedText;
    mutable int refusedCursor = 0;
};

// Selects the part `index` of the editor's text: what is typed next replaces it.
void selectPart(QLineEdit* edit, qsizetype index)
{
    const QStringList parts = edit->text().split(QLatin1Char('.'));
    if (index >= parts.size())
        return;
    qsizetype start = 0;
    for (qsizetype i = 0; i < index; ++i)
        start += parts[i].size() + 1;
    edit->setSelection(static_cast<int>(start), static_cast<int>(parts[index].size()));
}

} // namespace

QString RefusedAddressTip(const QString& candidate, int cursor)
{
    const QStringList parts = candidate.split(QLatin1Char('.'));
    const qsizetype index = partAt(candidate, cursor);
    if (index < parts.size() && outOfRange(parts[index]))
        return parts[index] + QStringLiteral(" is out of range: each part of an address is a number from 0 to 255.");
    return QStringLiteral("An IP address is four numbers from 0 to 255, separated by dots.");
}

void SetUpIpAddressEditor(QLineEdit* edit)
{
    auto* validator = new AddressValidator(edit);
    edit->setValidator(validator);
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, validator] {
        QApplication::beep();
        const QString candidate = validator->refusedText;
        const int cursor = validator->refusedCursor;
        // The editor puts its text back only after telling of the refusal.
        QMetaObject::invokeMethod(edit, [edit, part = partAt(candidate, cursor)] { selectPart(edit, part); },
                                  Qt::QueuedConnection);
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), RefusedAddressTip(candidate, cursor), edit,
                           QRect(), tipShownMs);
    });
}
