// make_icon_resources: splits an icon file into the pieces a Windows resource script embeds.
//
// Usage: make_icon_resources <icon.ico> <output-prefix>
//
// A resource script's ICON statement numbers the images itself; our executables need fixed
// image numbers, so the script embeds the pieces as raw resources instead: one RT_ICON per
// image, numbered 30001, 30002, ... in the order of the icon file's directory, holding the
// image exactly as stored in the file, and one RT_GROUP_ICON whose directory names them.
// Writes <output-prefix>-30001.ico-image, <output-prefix>-30002.ico-image, ... and
// <output-prefix>-group.bin.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kFirstImageId = 30001;

unsigned u16le(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

std::uint32_t u32le(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(u16le(b, at)) | (static_cast<std::uint32_t>(u16le(b, at + 2)) << 16);
}

void put_u16le(Bytes& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

bool read_file(const std::filesystem::path& path, Bytes& data)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool write_file(const std::filesystem::path& path, const Bytes& data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    file.close();
    return static_cast<bool>(file);
}

int fail(const std::string& message)
{
    std::cerr << "make_icon_resources: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_icon_resources <icon.ico> <output-prefix>\n";
        return 1;
    }
    const std::filesystem::path input = argv[1];
    const std::string prefix = argv[2];

    Bytes ico;
    if (!read_file(input, ico)) return fail("cannot read " + input.string());
    if (ico.size() < 6 || u16le(ico, 0) != 0 || u16le(ico, 2) != 1)
        return fail(input.string() + " is not an icon file");
    const unsigned count = u16le(ico, 4);
    if (count == 0 || ico.size() < 6 + 16 * std::size_t{count})
        return fail(input.string() + " has a truncated directory");

    // The group directory repeats each ICONDIRENTRY with its file offset replaced by the
    // image's resource number: 14 bytes an entry instead of 16.
    Bytes group;
    put_u16le(group, 0);  // reserved
    put_u16le(group, 1);  // icons, not cursors
    put_u16le(group, count);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        const std::uint32_t size = u32le(ico, entry + 8);
        const std::uint32_t offset = u32le(ico, entry + 12);
        if (offset > ico.size() || size > ico.size() - offset)
            return fail(input.string() + ": image " + std::to_string(i + 1) + " lies outside the file");

        const unsigned id = kFirstImageId + i;
        const Bytes image(ico.begin() + offset, ico.begin() + offset + size);
        const std::string name = prefix + "-" + std::to_string(id) + ".ico-image";
        if (!write_file(name, image)) return fail("cannot write " + name);

        group.insert(group.end(), ico.begin() + static_cast<std::ptrdiff_t>(entry),
                     ico.begin() + static_cast<std::ptrdiff_t>(entry + 12));
        put_u16le(group, id);
    }
    const std::string name = prefix + "-group.bin";
    if (!write_file(name, group)) return fail("cannot write " + name);
    return 0;
}
