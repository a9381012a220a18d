#pragma once

#include <QString>
#include <QStringList>

// The product skins: Qt style sheets stored in the program's resources and registered by name.

// The skin names, in registration order: "PellardPro", "PellardProSub".
QStringList ProductSkinNames();

// Registers every product skin whose style sheet can be loaded; a skin that cannot be loaded
// is left out without a message.
void RegisterSkinPainters();
// Removes the product skins from the registry.
void UnregisterSkinPainters();

bool SkinRegistered(const QString& name);
// The style sheet of a registered skin; empty for any other name.
QString SkinStyleSheet(const QString& name);
// Applies a registered skin to every window of the application; does nothing for another name.
void ApplySkin(const QString& name);
