/*
 * Gives out a new LibraryIconList for each request; install registers a shared instance of this
 * factory with viewsinks.
 */
#include "ui/LibraryIconListFactory.h"

#include "ui/LibraryIconList.h"

std::unique_ptr<viewsinks::IconList> LibraryIconListFactory::createIconList()
{
    return std::make_unique<LibraryIconList>();
}

void LibraryIconListFactory::install()
{
    viewsinks::setIconListFactory(std::make_shared<LibraryIconListFactory>());
}
