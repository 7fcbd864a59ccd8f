#pragma once

// Header only, and the one part of platform/ that uses the window toolkit:
// included by the programs that link it, before their application object
// exists. The rest of platform/ never depends on the toolkit.

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/process.h"

namespace platform {

// The interface every platform plugin of this toolkit version offers.
inline constexpr const char* kPlatformPluginInterface =
    "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3";

// The platform plugins the toolkit can load, found where it looks for them:
// the folder given with -platformpluginpath (`pluginPathArgument`, else
// QT_QPA_PLATFORM_PLUGIN_PATH), then the "platforms" folder of each of its
// plugin folders (QT_PLUGIN_PATH, its installed one, the program's own).
// The toolkit reads each plugin's keys without loading it, and leaves out a
// plugin built for another version of itself.
inline ToolkitPlatforms InstalledToolkitPlatforms(const std::string& pluginPathArgument = {}) {
  QStringList folders;
  const char* pluginPath = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!pluginPathArgument.empty()) {
    folders << QString::fromStdString(pluginPathArgument);
  } else if (pluginPath != nullptr && *pluginPath != '\0') {
    folders << QString::fromLocal8Bit(pluginPath);
  }
  for (const QString& folder : QCoreApplication::libraryPaths())
    folders << folder + QStringLiteral("/platforms");
  folders << QString::fromStdString(ProgramFolder()) + QStringLiteral("/platforms");
  ToolkitPlatforms keys;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
      const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
      if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(kPlatformPluginInterface))
        continue;
      const QJsonArray names =
          meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
      for (const auto& name : names) {
        const std::string key = name.toString().toLower().toStdString();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
      }
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// DisplayProblem with the plugins found here.
inline std::string ToolkitProblem(const std::string& toolkitPlatform = {},
                                  const std::string& display = {},
                                  const std::string& pluginPathArgument = {}) {
  return DisplayProblem(InstalledToolkitPlatforms(pluginPathArgument), toolkitPlatform, display);
}

}  // namespace platform
