#include <cstdio>

#include "PucklaneAppDelegate.h"
#include "platform/Application.h"

int main(int, char**) {
    pucklane::Application::Options options;
    pucklane::Application application(options);
    if (!application.isReady()) {
        std::fprintf(stderr, "pucklane: could not open a window\n");
        return 1;
    }
    pucklane::PucklaneAppDelegate delegate(application);
    application.setWillTerminate([&] { delegate.applicationWillTerminate(application); });
    delegate.applicationDidFinishLaunching(application);
    return application.run();
}
