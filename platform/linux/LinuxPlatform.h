#pragma once

#include "platform/Platform.h"

#include <QString>
#include <memory>

namespace tarvel {

/// Owns the Linux implementations of the platform services for the life of the program.
class LinuxPlatform {
public:
    explicit LinuxPlatform(const QString& executablePath);
    ~LinuxPlatform();
    const Platform& platform() const { return m_platform; }

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    Platform m_platform;
};

/// `$XDG_CONFIG_HOME/<name>.json`.
QString settingsPathFor(const QString& name);

} // namespace tarvel
