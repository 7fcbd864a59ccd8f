#pragma once

// Header only, and the one part of platform/ that uses the window toolkit:
// included by the programs that link it, asked before their application
// object exists and, for its screen, once it is built. The rest of platform/
// never depends on the toolkit.

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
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

// Asked once the application object is built, before any window (a hidden
// one too) is made: a platform can load and still have no screen (the frame
// buffer one on a machine without a frame buffer), and the toolkit then
// aborts the program at its first window, or a window's layout reads the
// missing screen. Such a platform goes as a display that cannot be opened
// (see DisplayProblem). Empty when there is a screen, else why not.
inline std::string ScreenProblem() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    return "the window toolkit has no application that can show a window";
  if (!QGuiApplication::screens().isEmpty() && QGuiApplication::primaryScreen() != nullptr)
    return {};
  return "the window toolkit's platform \"" + QGuiApplication::platformName().toStdString() +
         "\" has no screen";
}

}  // namespace platform
