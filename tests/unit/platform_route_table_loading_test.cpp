// libmnl is loaded with the first change of routes, not with the program: this process links
// the core as the client does, so the library is not there until routes are changed. A change
// whose route does not parse opens the netlink socket and sends nothing.

#include "core/platform/route_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace ombrix::platform {
namespace {

bool MnlLoaded()
{
    void* library = ::dlopen("libmnl.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library) ::dlclose(library);
    return library != nullptr;
}

TEST(RouteTableLoading, LoadsLibmnlWithTheFirstChangeOfRoutes)
{
    ASSERT_FALSE(MnlLoaded()) << "libmnl came with the program";
    // Nothing to change: nothing loaded.
    EXPECT_TRUE(ChangeRoutes(RouteChange::Add, {}).empty());
    EXPECT_FALSE(MnlLoaded());

    const std::vector<RouteSpec> routes = {{"not an address", 24, "10.0.0.1"},
                                           {"198.18.0.0", 33, "10.0.0.1"}};
    EXPECT_EQ(ChangeRoutes(RouteChange::Add, routes), (std::vector<int>{EINVAL, EINVAL}));
    EXPECT_TRUE(MnlLoaded());
    EXPECT_EQ(ChangeRoutes(RouteChange::Remove, routes), (std::vector<int>{EINVAL, EINVAL}));
}

}  // namespace
}  // namespace ombrix::platform
