/*
 * Holds the process-wide icon-list factory in one static slot, which setIconListFactory replaces
 * and iconListFactory returns a shared copy of.
 */
#include "store/viewsinks.h"

namespace viewsinks {
namespace {
std::shared_ptr<IconListFactory> &factorySlot()
{
    // Null until a factory is installed.
    static std::shared_ptr<IconListFactory> factory;
    return factory;
}
} // namespace

void setIconListFactory(std::shared_ptr<IconListFactory> factory)
{
    factorySlot() = std::move(factory);
}

std::shared_ptr<IconListFactory> iconListFactory()
{
    return factorySlot();
}
} // namespace viewsinks
