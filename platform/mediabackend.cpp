#include "platform/mediabackend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QPluginLoader>
#include <QStringList>

namespace platform {
namespace {
const char kVariable[] = "QT_MEDIA_BACKEND";

QMutex g_mediaLock;
QHash<QString, bool> g_usable;

// The back end's plugin, loaded: false when it is not installed or one of its libraries is missing.
bool pluginLoads(const QString &name)
{
    const QString file = QStringLiteral("/multimedia/lib") + name + QStringLiteral("mediaplugin.so");
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths) {
        if (!QFileInfo::exists(path + file))
            continue;
        QPluginLoader loader(path + file);
        // Left loaded: the media classes load the same file when they make their first object.
        if (loader.load())
            return true;
    }
    return false;
}

// GStreamer's registry asked for every element the player, its sound output and its video output are built
// from. GStreamer is opened at run time: only a process that chose it needs it.
bool gstreamerElementsInstalled()
{
    QLibrary gst(QStringLiteral("gstreamer-1.0"), 0);
    if (!gst.load())
        return false;
    using InitCheck = int (*)(int *, char ***, void **);
    using FactoryFind = void *(*)(const char *);
    using Unref = void (*)(void *);
    const auto initCheck = reinterpret_cast<InitCheck>(gst.resolve("gst_init_check"));
    const auto factoryFind = reinterpret_cast<FactoryFind>(gst.resolve("gst_element_factory_find"));
    const auto unref = reinterpret_cast<Unref>(gst.resolve("gst_object_unref"));
    if (!initCheck || !factoryFind || !unref || !initCheck(nullptr, nullptr, nullptr))
        return false;
    static const char *const kElements[] = {"input-selector", "uridecodebin",  "decodebin",
                                            "audioconvert",   "audioresample", "volume",
                                            "autoaudiosink",  "videoconvert",  "videoscale"};
    for (const char *element : kElements) {
        void *factory = factoryFind(element);
        if (!factory)
            return false;
        unref(factory);
    }
    return true;
}
} // namespace

void chooseMediaBackEnd()
{
    // An empty value counts as none: Qt would then take its own default.
    if (qEnvironmentVariableIsEmpty(kVariable))
        qputenv(kVariable, "ffmpeg");
}

QString mediaBackEnd()
{
    return qEnvironmentVariable(kVariable);
}

bool mediaBackEndUsable()
{
    const QString name = mediaBackEnd();
    // Without a choice Qt takes a default of its own, which may be the one that cannot make a player here.
    if (name.isEmpty())
        return false;
    // The name becomes part of a file name: a plain word only.
    for (QChar c : name) {
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            return false;
    }
    QMutexLocker lock(&g_mediaLock);
    const auto known = g_usable.constFind(name);
    if (known != g_usable.constEnd())
        return *known;
    bool usable = pluginLoads(name);
    if (usable && name == QLatin1String("gstreamer"))
        usable = gstreamerElementsInstalled();
    g_usable.insert(name, usable);
    return usable;
}
} // namespace platform
