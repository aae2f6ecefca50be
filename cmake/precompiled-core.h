// Precompiled once per build for the libraries without widgets (platform, common, store) and the store's driver:
// the Qt and standard headers most of their sources include. Only headers from outside the project belong here;
// scripts/check-sources.py still compiles each source on its own, so a missing include of our own headers fails.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
