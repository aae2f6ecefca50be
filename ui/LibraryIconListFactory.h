#pragma once
// Makes the library objects' icon lists over cImageListD. Each program installs it once at start-up.
#include "store/viewsinks.h"

class LibraryIconListFactory : public viewsinks::IconListFactory
{
public:
    std::unique_ptr<viewsinks::IconList> createIconList() override;
    // Makes this factory the one every library object uses.
    static void install();
};
