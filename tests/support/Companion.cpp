// The companion program of the launch tests on Windows, where the other platforms use a shell
// script: after 0.2 s it writes the number of its arguments to "started" in its working folder
// and "started" to "marker" beside itself.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream(std::filesystem::path("started")) << argc - 1 << '\n';
    std::ofstream(std::filesystem::path(argv[0]).parent_path() / "marker") << "started\n";
    return 0;
}
