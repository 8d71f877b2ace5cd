// Checks the compiled Windows resources of both programs: icon images, icon group and version text.
//
// The build compiles vantorix3.rc and kestrom.rc with the MinGW resource compiler into .res files;
// this test reads those files back resource by resource and compares them with the generated icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Predefined Windows resource type numbers: a .res record of one of these types carries the number
// in place of a type name, so find() matches on them.
constexpr std::uint16_t kIcon = 3;
constexpr std::uint16_t kGroupIcon = 14;
constexpr std::uint16_t kVersion = 16;
constexpr std::uint16_t kManifest = 24;
// A language id keeps the primary language in its low ten bits and the sublanguage above them:
// 0x09 for English plus 1 << 10 for the US gives 0x0409.
constexpr std::uint16_t kEnglishUs = 0x0409;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty result, not
// an error, so callers have to notice the emptiness themselves.
Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Rounds up to the next multiple of four and leaves multiples alone: 33 becomes 36, 36 stays 36.
std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// Little-endian reads that report running off the end instead of reading past it.
struct Reader {
    // A reference, not a copy: the bytes must outlive the Reader.
    const Bytes& bytes;
    bool overrun = false;

    std::uint16_t u16(std::size_t at)
    {
        if (at + 2 > bytes.size()) {
            overrun = true;
            return 0;
        }
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    // Two 16-bit reads, low half first. If just the high half is missing, the low half still comes
    // back, with overrun set.
    std::uint32_t u32(std::size_t at) { return u16(at) | (static_cast<std::uint32_t>(u16(at + 2)) << 16); }

    // A NUL-terminated UTF-16 string from `at`; moves `at` past the terminator.
    std::u16string text(std::size_t& at)
    {
        // The overrun test ends the loop in data without a terminator; the string is then
        // incomplete and the caller must look at overrun.
        std::u16string s;
        for (std::uint16_t c = u16(at); !overrun && c != 0; c = u16(at)) {
            s.push_back(static_cast<char16_t>(c));
            at += 2;
        }
        at += 2;
        return s;
    }
};

// A resource's type or name: a number, or a string when the script gave one.
struct ResId {
    // Exactly one form is in use: a number with an empty name, or no number with the name filled
    // in. The defaulted comparison covers both members, which lets ids be compared with == and
    // kept in ordered containers.
    std::optional<std::uint16_t> number;
    std::u16string name;
    auto operator<=>(const ResId&) const = default;
};

// Leaves the name empty, as parseRes does for numeric ids, so that the two compare equal.
ResId number(std::uint16_t n) { return {n, {}}; }

std::string describe(const ResId& id)
{
    if (id.number) return std::to_string(*id.number);
    // Each UTF-16 unit is cut to one char, which keeps ASCII names readable in failure messages.
    return "\"" + std::string(id.name.begin(), id.name.end()) + "\"";
}

struct Resource {
    ResId type;
    ResId name;
    std::uint16_t language = 0;
    Bytes data;
};

// Reads a .res file: a sequence of RESOURCEHEADER + data records, each starting on a 4-byte
// boundary. The leading empty record that marks a 32-bit resource file is skipped.
std::vector<Resource> parseRes(const Bytes& file, std::string& error)
{
    std::vector<Resource> out;
    Reader r{file};
    std::size_t at = 0;
    while (at < file.size()) {
        // Both sizes come first in the record. The header size counts these eight bytes too, but
        // not the data or the padding after it.
        const std::uint32_t dataSize = r.u32(at);
        const std::uint32_t headerSize = r.u32(at + 4);
        std::size_t field = at + 8;
        // Reads the id at `field` and moves `field` past it. A first unit of 0xFFFF announces a
        // number in the next unit, four bytes in all; anything else is already the first character
        // of a string.
        auto readId = [&]() -> ResId {
            if (r.u16(field) == 0xFFFF) {
                const ResId id = number(r.u16(field + 2));
                field += 4;
                return id;
            }
            return {std::nullopt, r.text(field)};
        };
        Resource res;
        res.type = readId();
        res.name = readId();
        // String ids can end halfway through a 4-byte unit, and the fixed fields start on the next
        // boundary.
        field = align4(field);
        // DataVersion (4), MemoryFlags (2), LanguageId (2), Version (4), Characteristics (4).
        res.language = r.u16(field + 6);
        field += 16;
        // The fields as walked must end exactly where the header says. With two numeric ids that
        // is 8 + 4 + 4 + 16 = 32 bytes. On a mismatch the records read so far are dropped as well,
        // and `error` tells this apart from a file with no resources.
        if (r.overrun || headerSize < 32 || field - at != headerSize) {
            error = "malformed resource header at offset " + std::to_string(at);
            return {};
        }
        if (dataSize > file.size() - (at + headerSize)) {
            error = "resource data at offset " + std::to_string(at) + " runs past the end of the file";
            return {};
        }
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(at + headerSize);
        res.data.assign(begin, begin + dataSize);
        // Accepted at offset 0 alone. An empty record of type 0 further on is kept, and so shows
        // up as an unexpected resource.
        const bool leadingMarker = out.empty() && at == 0 && dataSize == 0 && res.type == number(0);
        if (!leadingMarker) out.push_back(std::move(res));
        // The data size leaves out the padding: after the 32-byte marker the next record starts at
        // 32, and if that one has a 32-byte header and 5 bytes of data it ends at 69, so the
        // following one starts at 72.
        at = align4(at + headerSize + dataSize);
    }
    return out;
}

// One node of a VS_VERSIONINFO tree: wLength, wValueLength, wType, key, value, children.
struct VersionNode {
    std::u16string key;
    std::uint16_t type = 0;  // 1: the value is text
    Bytes value;
    std::vector<VersionNode> children;
};

// Parses the node at `at` and, by recursion, its children. Offsets count from the start of the
// whole resource, since that is what the alignment is measured from; `at` must itself be a
// multiple of four. `length` receives the node's own size without trailing padding. After a false
// return the node may be partly filled.
bool parseVersionNode(const Bytes& data, std::size_t at, VersionNode& node, std::size_t& length)
{
    Reader r{data};
    length = r.u16(at);
    const std::size_t valueLength = r.u16(at + 2);
    node.type = r.u16(at + 4);
    std::size_t pos = at + 6;
    node.key = r.text(pos);
    pos = align4(pos);
    // Text values count UTF-16 units, binary values count bytes.
    const std::size_t valueBytes = node.type == 1 ? valueLength * 2 : valueLength;
    const std::size_t end = at + length;
    // The six bytes are the three 16-bit fields every node starts with. Refusing shorter lengths
    // also guarantees that the loop over the children moves forward.
    if (r.overrun || length < 6 || end > data.size() || pos + valueBytes > end) return false;
    node.value.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                      data.begin() + static_cast<std::ptrdiff_t>(pos + valueBytes));
    pos = align4(pos + valueBytes);
    // Whatever the value leaves of the node's length is children, each starting on a 4-byte
    // boundary. Padding after the last one can carry `pos` past `end`, which ends the loop as
    // well.
    while (pos < end) {
        VersionNode child;
        std::size_t childLength = 0;
        if (!parseVersionNode(data, pos, child, childLength) || childLength == 0) return false;
        node.children.push_back(std::move(child));
        pos = align4(pos + childLength);
    }
    return true;
}

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A text value without its terminating NULs.
std::string textValue(const VersionNode& node)
{
    // The value was stored as raw bytes, so its UTF-16 units are put together again here, low byte
    // first.
    std::u16string s;
    for (std::size_t i = 0; i + 1 < node.value.size(); i += 2)
        s.push_back(static_cast<char16_t>(node.value[i] | (node.value[i + 1] << 8)));
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    return narrow(s);
}

// One image of an .ico file: what its directory entry says, and the image bytes the entry points
// to.
struct IcoEntry {
    int width = 0, height = 0, colours = 0, planes = 0, bits = 0;
    Bytes image;
};

// Gives an empty list when the directory is cut short at a 16-bit field or an image lies outside
// the file; SetUp's count of two images then fails.
std::vector<IcoEntry> parseIco(const Bytes& ico)
{
    std::vector<IcoEntry> out;
    Reader r{ico};
    const unsigned count = r.u16(4);
    for (unsigned i = 0; i < count && !r.overrun; ++i) {
        // The directory is a 6-byte header and 16-byte entries: the first at 6, the second at 22.
        const std::size_t e = 6 + 16 * std::size_t{i};
        IcoEntry entry;
        // A size byte cannot hold 256, so the format writes it as 0.
        entry.width = ico.at(e) ? ico.at(e) : 256;
        entry.height = ico.at(e + 1) ? ico.at(e + 1) : 256;
        entry.colours = ico.at(e + 2);
        entry.planes = r.u16(e + 4);
        entry.bits = r.u16(e + 6);
        const std::size_t size = r.u32(e + 8), offset = r.u32(e + 12);
        if (offset + size > ico.size()) return {};
        entry.image.assign(ico.begin() + static_cast<std::ptrdiff_t>(offset),
                           ico.begin() + static_cast<std::ptrdiff_t>(offset + size));
        out.push_back(std::move(entry));
    }
    return r.overrun ? std::vector<IcoEntry>{} : out;
}

struct Program {
    const char* file;  // the .rc / .ico base name
    // Expected under two keys of the version strings, ProductName and InternalName.
    const char* productName;
    const char* originalFilename;
};

// GoogleTest finds this overload by the argument's namespace and prints the base name for a
// parameter, where it would otherwise dump the struct's bytes.
void PrintTo(const Program& program, std::ostream* os) { *os << program.file; }

// Each test runs once per program, on resources and icon images read afresh from that program's
// files.
class WindowsResources : public testing::TestWithParam<Program> {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on both files
    // having been parsed.
    void SetUp() override
    {
        const std::filesystem::path res = std::filesystem::path(RESOURCE_DIR) / (std::string(GetParam().file) + ".res");
        const std::filesystem::path ico = std::filesystem::path(ASSET_DIR) / (std::string(GetParam().file) + ".ico");
        ASSERT_TRUE(std::filesystem::exists(res))
            << res << " is missing: the build compiles it when x86_64-w64-mingw32-windres is installed "
            << "(binutils-mingw-w64-x86-64, see scripts/setup.sh)";
        std::string error;
        m_resources = parseRes(readFile(res), error);
        ASSERT_TRUE(error.empty()) << res << ": " << error;
        m_icon = parseIco(readFile(ico));
        ASSERT_EQ(m_icon.size(), 2u) << ico << " should hold a 32 x 32 and a 16 x 16 image";
    }

    // Finds the first resource with this numeric type and name, or null. Resources named by
    // strings never match, and the language is not looked at. The pointer stays good while
    // m_resources is unchanged.
    const Resource* find(std::uint16_t type, std::uint16_t name) const
    {
        for (const Resource& r : m_resources)
            if (r.type == number(type) && r.name == number(name)) return &r;
        return nullptr;
    }

    std::vector<Resource> m_resources;
    std::vector<IcoEntry> m_icon;
};

TEST_P(WindowsResources, HoldsExactlyTheIconImagesTheGroupTheVersionAndTheManifest)
{
    // A multiset, so that a resource present twice counts as a difference, while the order in the
    // file does not matter.
    std::multiset<std::pair<ResId, ResId>> found;
    for (const Resource& r : m_resources) {
        found.insert({r.type, r.name});
        EXPECT_EQ(r.language, kEnglishUs) << "resource " << describe(r.type) << "/" << describe(r.name);
    }
    const std::multiset<std::pair<ResId, ResId>> expected = {
        {number(kIcon), number(30001)},
        {number(kIcon), number(30002)},
        {number(kGroupIcon), number(1)},
        {number(kVersion), number(1)},
        {number(kManifest), number(1)},
    };
    std::string listing;
    for (const auto& [type, name] : found) listing += " " + describe(type) + "/" + describe(name);
    EXPECT_EQ(found, expected) << "resources found (type/name):" << listing;
}

// The program's manifest, the one the loader reads (1): aware of each monitor's scale, so that the
// window system speaks device pixels to it and pictures are shown 1:1.
TEST_P(WindowsResources, ManifestAsksForEachMonitorsScale)
{
    const Resource* manifest = find(kManifest, 1);
    ASSERT_NE(manifest, nullptr);
    const std::string text(manifest->data.begin(), manifest->data.end());
    // Exact text, so even different spacing inside the element fails. Windows versions that know
    // dpiAwareness prefer it; older ones read just the dpiAware element checked next.
    EXPECT_NE(text.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"),
              std::string::npos)
        << text;
}

TEST_P(WindowsResources, IconImagesAreTheIconFilesImages)
{
    // Resource number, size, and the icon file's image of that size.
    const std::vector<std::pair<std::uint16_t, int>> images = {{30001, 32}, {30002, 16}};
    for (const auto& [id, size] : images) {
        SCOPED_TRACE("icon image " + std::to_string(id));
        const Resource* res = find(kIcon, id);
        ASSERT_NE(res, nullptr);
        Reader r{res->data};
        EXPECT_EQ(r.u32(0), 40u) << "BITMAPINFOHEADER size";
        EXPECT_EQ(r.u32(4), static_cast<std::uint32_t>(size)) << "width";
        // An icon's bitmap header counts the colour rows and the mask rows together: 64 for the
        // 32-pixel image.
        EXPECT_EQ(r.u32(8), static_cast<std::uint32_t>(2 * size)) << "height of colour and mask halves";
        EXPECT_EQ(r.u16(14), 4u) << "bits per pixel";
        // 40-byte header, 16-colour palette, 4-bit colour rows and 1-bit mask rows, 4-byte aligned.
        const std::size_t expectedSize = 40 + 64 + std::size_t(size) * ((size * 4 + 31) / 32 * 4)
                                         + std::size_t(size) * ((size + 31) / 32 * 4);
        // For 32 pixels: 40 + 64 + 32 * 16 + 32 * 4 = 744 bytes. For 16 pixels: 40 + 64 + 16 * 8 +
        // 16 * 4 = 296.
        EXPECT_EQ(res->data.size(), expectedSize);

        const IcoEntry* entry = nullptr;
        for (const IcoEntry& e : m_icon)
            if (e.width == size && e.height == size) entry = &e;
        ASSERT_NE(entry, nullptr) << "the icon file has no " << size << " x " << size << " image";
        // Compared inside EXPECT_TRUE, so a mismatch prints this message and not two lists of
        // bytes.
        EXPECT_TRUE(res->data == entry->image) << "the resource differs from the icon file's image";
    }
}

TEST_P(WindowsResources, GroupNamesBothImages)
{
    const Resource* group = find(kGroupIcon, 1);
    ASSERT_NE(group, nullptr);
    Reader r{group->data};
    // Fatal, because the entries are indexed directly below: 34 bytes cover them up to the last
    // one's final byte at 33.
    ASSERT_EQ(group->data.size(), 6u + 2 * 14) << "GRPICONDIR with two 14-byte entries";
    EXPECT_EQ(r.u16(0), 0u) << "reserved";
    EXPECT_EQ(r.u16(2), 1u) << "type: icon";
    ASSERT_EQ(r.u16(4), 2u) << "entry count";

    const std::vector<std::pair<std::uint16_t, int>> entries = {{30001, 32}, {30002, 16}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [id, size] = entries[i];
        SCOPED_TRACE("group entry " + std::to_string(i));
        // Entries are two bytes shorter than in an .ico file, because a 16-bit resource number
        // takes the place of the 32-bit file offset. They start at 6 and 20.
        const std::size_t e = 6 + 14 * i;
        EXPECT_EQ(group->data[e], size) << "width";
        // The visible height, not the doubled one of the bitmap header.
        EXPECT_EQ(group->data[e + 1], size) << "height";
        EXPECT_EQ(group->data[e + 2], 16) << "colours";
        EXPECT_EQ(r.u16(e + 4), 1u) << "planes";
        EXPECT_EQ(r.u16(e + 6), 4u) << "bits per pixel";
        EXPECT_EQ(r.u16(e + 12), id) << "image resource number";
        // Follows the number to the image itself, so the recorded byte count is checked against
        // the real data.
        const Resource* image = find(kIcon, id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(r.u32(e + 8), image->data.size()) << "bytes in the named image";
    }
}

TEST_P(WindowsResources, VersionInformationHasTheFiveStringsAlone)
{
    const Resource* version = find(kVersion, 1);
    ASSERT_NE(version, nullptr);
    VersionNode root;
    std::size_t length = 0;
    ASSERT_TRUE(parseVersionNode(version->data, 0, root, length)) << "malformed VS_VERSIONINFO";
    // The root node spans the whole resource, with nothing after it.
    EXPECT_EQ(length, version->data.size());
    EXPECT_EQ(narrow(root.key), "VS_VERSION_INFO");

    // VS_FIXEDFILEINFO: signature, structure version, then file and product versions 1.0.0.0.
    ASSERT_EQ(root.value.size(), 52u);
    Reader fixed{root.value};
    EXPECT_EQ(fixed.u32(0), 0xFEEF04BDu);
    // The major number is in the high half and the minor in the low half: 0x00010000 is 1.0.
    EXPECT_EQ(fixed.u32(8), 0x00010000u) << "file version 1.0";
    EXPECT_EQ(fixed.u32(12), 0u) << "file version .0.0";
    EXPECT_EQ(fixed.u32(16), 0x00010000u) << "product version 1.0";
    EXPECT_EQ(fixed.u32(20), 0u) << "product version .0.0";

    std::map<std::string, const VersionNode*> blocks;
    // Keyed by name because the two blocks may come in either order. The count of children below
    // catches a repeated key, which the map would hide.
    for (const VersionNode& child : root.children) blocks[narrow(child.key)] = &child;
    ASSERT_EQ(root.children.size(), 2u);
    ASSERT_TRUE(blocks.count("StringFileInfo") && blocks.count("VarFileInfo"));

    const VersionNode& strings = *blocks["StringFileInfo"];
    ASSERT_EQ(strings.children.size(), 1u) << "a single string table";
    const VersionNode& table = strings.children.front();
    // Language and code page in hexadecimal, 0409 and 04B0: the same pair that the Translation
    // value holds in binary.
    EXPECT_EQ(narrow(table.key), "040904B0");

    std::map<std::string, std::string> values;
    for (const VersionNode& entry : table.children) {
        EXPECT_EQ(entry.type, 1u) << narrow(entry.key) << " should be text";
        values[narrow(entry.key)] = textValue(entry);
    }
    const std::map<std::string, std::string> expected = {
        {"ProductName", GetParam().productName},
        {"InternalName", GetParam().productName},
        {"OriginalFilename", GetParam().originalFilename},
        {"FileVersion", "1.00"},
        {"ProductVersion", "1.00"},
    };
    // Counts the entries themselves, as a key given twice would leave a single element in the map.
    EXPECT_EQ(table.children.size(), expected.size());
    EXPECT_EQ(values, expected);

    const VersionNode& vars = *blocks["VarFileInfo"];
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(narrow(vars.children.front().key), "Translation");
    // Two little-endian 16-bit numbers: 09 04 is 0x0409 and B0 04 is 0x04B0, which is 1200.
    EXPECT_EQ(vars.children.front().value, (Bytes{0x09, 0x04, 0xB0, 0x04})) << "0x409 (US English), 1200 (Unicode)";
}

// The last argument ends each test's name with the program's base name instead of an index.
// GoogleTest needs these suffixes to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, WindowsResources,
                         testing::Values(Program{"vantorix3", "Vantorix3", "Vantorix3.exe"},
                                         Program{"kestrom", "Kestrom1", "Kestrom1.exe"}),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.file); });

}  // namespace
