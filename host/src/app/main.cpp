#include "app/app.hpp"
#include "base/process_setup.hpp"

int main() {
    velora::settle_std_descriptors();
    velora::ignore_sigpipe();
    // The main thread keeps the process's name: on Linux renaming it renames
    // the process as ps and the window manager see it.
    velora::run();
}
