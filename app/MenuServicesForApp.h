#pragma once

#include "ui/MenuServices.h"

namespace tarvel {

class Patcher;
class QobuzBridge;
class Updater;
struct Platform;

/// The menu's services as the program has them: `updater`, the login item, and
/// uninstalling Tarvel's patches and files, after which the program quits.
MenuServices menuServices(Updater& updater, Patcher& patcher, QobuzBridge& bridge,
                          const Platform& platform);

} // namespace tarvel
