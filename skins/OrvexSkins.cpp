#include "skins/OrvexSkins.h"

#include <QApplication>
#include <QFile>
#include <QMap>

namespace {

QMap<QString, QString>& skinRegistry()
{
    static QMap<QString, QString> registry;
    return registry;
}

QString loadSheet(const QString& name)
{
    QFile file(QStringLiteral(":/skins/%1.qss").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QStringList ProductSkinNames()
{
    return {QStringLiteral("PellardPro"), QStringLiteral("PellardProSub")};
}

void RegisterSkinPainters()
{
    for (const QString& name : ProductSkinNames()) {
        const QString sheet = loadSheet(name);
        if (!sheet.isEmpty())
            skinRegistry().insert(name, sheet);
    }
}

void UnregisterSkinPainters()
{
    for (const QString& name : ProductSkinNames())
        skinRegistry().remove(name);
}

bool SkinRegistered(const QString& name)
{
    return skinRegistry().contains(name);
}

QString SkinStyleSheet(const QString& name)
{
    return skinRegistry().value(name);
}

void ApplySkin(const QString& name)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()); app && SkinRegistered(name))
        app->setStyleSheet(SkinStyleSheet(name));
}
