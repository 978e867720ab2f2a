#pragma once
// The product settings every test of this folder runs with. The provider reads its
// settings once, from $XDG_DATA_HOME/Brevindo/product.ini: the first use points the data
// folder at a test folder that holds the file, whichever test comes first.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "LoopbackHttp.h"
#include "MediaFixture.h"
#include "ProductInfoProvider.h"

namespace servicestest {

struct Setup {
    bvtest::TempDir data{"bv-services"};
    bvtest::LoopbackHttp usage;
    Setup()
    {
        usage.AddPage("/usage", "ok", "text/plain");
        if (!usage.Start()) std::abort();
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        std::string ini = "[product]\nUsageReport=1\nUsageServer=" + usage.Url("/usage") +
                          "\nLatestVersion=307\nAdPage=https://ads.example/\nUserId=u-7\nLogServer=https://logs.example\n";
        std::filesystem::create_directories(data.File("Brevindo"));
        if (!bvtest::WriteText(data.File("Brevindo/product.ini"), ini)) std::abort();
    }
};

inline Setup& Once()
{
    static Setup setup;
    return setup;
}

inline ProductInfoProvider& Provider()
{
    Once();
    return ProductInfoProvider::Instance();
}

}  // namespace servicestest
