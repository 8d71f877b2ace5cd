// make_assets: draws the Vantorix and Kestrom icons, images and test bitmaps and writes them to a folder.
//
// Usage: make_assets <output-folder>
//
// Everything is drawn here from simple geometric shapes and written by the small
// encoders below (ICO, PNG compressed by zlib, 24-bit BMP). The output is
// the same byte for byte on every run.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Byte helpers

void put_u8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v & 0xFFu)); }

void put_u16le(Bytes& out, unsigned v) {
    put_u8(out, v);
    put_u8(out, v >> 8);
}

void put_u32le(Bytes& out, std::uint32_t v) {
    put_u16le(out, v & 0xFFFFu);
    put_u16le(out, v >> 16);
}

void put_u32be(Bytes& out, std::uint32_t v) {
    put_u8(out, v >> 24);
    put_u8(out, v >> 16);
    put_u8(out, v >> 8);
    put_u8(out, v);
}

void put_bytes(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes beside the target and renames it into place, so that a reader never sees half a file,
// even while a second run of this program rewrites the same folder.
bool write_file(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::path partial = path;
    partial += ".part-" + std::to_string(std::random_device{}());
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Colours and canvas

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

constexpr Rgba opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
constexpr Rgba kClear{0, 0, 0, 0};

// The classic 16-colour palette used by both icons.
constexpr std::array<Rgba, 16> kPalette = {
    opaque(0, 0, 0),       opaque(128, 0, 0),   opaque(0, 128, 0),   opaque(128, 128, 0),
    opaque(0, 0, 128),     opaque(128, 0, 128), opaque(0, 128, 128), opaque(128, 128, 128),
    opaque(192, 192, 192), opaque(255, 0, 0),   opaque(0, 255, 0),   opaque(255, 255, 0),
    opaque(0, 0, 255),     opaque(255, 0, 255), opaque(0, 255, 255), opaque(255, 255, 255),
};

constexpr Rgba kBlack = kPalette[0];
constexpr Rgba kDarkGreen = kPalette[2];
constexpr Rgba kGrey = kPalette[7];
constexpr Rgba kLightGrey = kPalette[8];
constexpr Rgba kRed = kPalette[9];
constexpr Rgba kGreen = kPalette[10];
constexpr Rgba kYellow = kPalette[11];
constexpr Rgba kBlue = kPalette[12];
constexpr Rgba kMagenta = kPalette[13];
constexpr Rgba kCyan = kPalette[14];
constexpr Rgba kWhite = kPalette[15];

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // row-major, top row first

    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// ---------------------------------------------------------------------------
// Shape helpers. The icon designs live on a 32 x 32 unit board; a shader gets a
// point on that board and the size of one output pixel in board units, so thin
// lines can be kept at least one pixel wide at small sizes.

using Shader = std::function<Rgba(double x, double y, double pixel)>;

// Signed distance from (x, y) to a rounded rectangle; negative inside.
double rounded_rect_distance(double x, double y, double left, double top, double right, double bottom,
                             double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double qx = std::abs(x - cx) - ((right - left) / 2 - radius);
    const double qy = std::abs(y - cy) - ((bottom - top) / 2 - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    const double inside = std::min(std::max(qx, qy), 0.0);
    return outside + inside - radius;
}

bool in_rect(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// A line of the given width centred on `centre`, never thinner than one pixel.
bool on_line(double v, double centre, double width, double pixel) {
    return std::abs(v - centre) < std::max(width, pixel) / 2;
}

// Renders a shader onto a canvas of any size. Small sizes take one sample per
// pixel so they stay exactly on palette colours; larger sizes average a grid of
// samples for smooth edges.
void paint(Canvas& canvas, const Shader& shader, double board = 32.0) {
    const double pixel = board / canvas.width;
    const int samples = canvas.width <= 32 ? 1 : 4;
    // A tiny nudge keeps samples off shape edges that fall exactly on pixel centres.
    constexpr double nudge = 1e-7;
    for (int py = 0; py < canvas.height; ++py) {
        for (int px = 0; px < canvas.width; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = (px + (sx + 0.5) / samples) * pixel + nudge;
                    const double y = (py + (sy + 0.5) / samples) * pixel + nudge;
                    const Rgba c = shader(x, y, pixel);
                    const double alpha = c.a / 255.0;
                    r += c.r * alpha;
                    g += c.g * alpha;
                    b += c.b * alpha;
                    a += alpha;
                }
            }
            Rgba out = kClear;
            if (a > 0) {
                out.r = static_cast<std::uint8_t>(std::lround(r / a));
                out.g = static_cast<std::uint8_t>(std::lround(g / a));
                out.b = static_cast<std::uint8_t>(std::lround(b / a));
                out.a = static_cast<std::uint8_t>(std::lround(255.0 * a / (samples * samples)));
            }
            canvas.at(px, py) = out;
        }
    }
}

// ---------------------------------------------------------------------------
// Vantorix 3: an instrument with a grey case, a black screen, a green grid and a
// white wave trace, plus two knobs and a power lamp under the screen.

// The trace's height on the screen at board position x.
double trace_y(double x) {
    constexpr double left = 5, right = 28, mid = 13.5, amp = 5.0;
    return mid - amp * std::sin(2 * kPi * 1.5 * (x - left) / (right - left));
}

// True when the trace passes through the pixel centred on (x, y). The curve's
// extent over the pixel's column is compared with the pixel's row, so the trace
// stays a connected line one pixel thick.
bool trace_crosses_pixel(double x, double y, double pixel) {
    const double half = pixel / 2;
    double low = trace_y(x - half), high = low;
    for (int i = 1; i <= 8; ++i) {
        const double v = trace_y(x - half + pixel * i / 8);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return y + half > low && y - half < high;
}

// Approximate distance from a point to the trace, for smooth renderings.
double trace_distance(double x, double y) {
    const double h = 1e-3;
    const double slope = (trace_y(x + h) - trace_y(x - h)) / (2 * h);
    return std::abs(y - trace_y(x)) / std::sqrt(1 + slope * slope);
}

Rgba vantorix_shader(double x, double y, double pixel) {
    const bool coarse = pixel >= 2.0;

    // Case: rounded light grey body with a darker rim.
    const double case_d = rounded_rect_distance(x, y, 1, 2, 32, 31, 3);
    if (case_d > 0) return kClear;

    // Screen with its grid and trace.
    if (in_rect(x, y, 5, 6, 28, 21)) {
        // One sample per pixel: follow the pixels; smooth renderings: a 1.3 unit pen.
        const bool trace = pixel >= 1.0 ? trace_crosses_pixel(x, y, pixel) : trace_distance(x, y) < 0.65;
        if (trace) return kWhite;

        // Grid: every 4 units on a fine board, only the middle lines on a coarse one.
        bool grid = false;
        for (double gx : {8.5, 12.5, 16.5, 20.5, 24.5}) {
            if (coarse && gx != 12.5 && gx != 20.5) continue;
            grid = grid || on_line(x, gx, 0.5, pixel);
        }
        for (double gy : {9.5, 13.5, 17.5}) {
            if (coarse && gy != 13.5) continue;
            grid = grid || on_line(y, gy, 0.5, pixel);
        }
        return grid ? kDarkGreen : kBlack;
    }

    // Two knobs and the power lamp on the panel under the screen.
    if (coarse) {
        if (in_rect(x, y, 8, 24, 12, 28) || in_rect(x, y, 14, 24, 18, 28)) return kGrey;
        if (in_rect(x, y, 23, 24, 27, 28)) return kGreen;
    } else {
        for (double kx : {9.5, 15.5}) {
            const double d = std::hypot(x - kx, y - 26.5);
            if (d < 2.6) return d < 2.6 - std::max(0.8, pixel) ? kGrey : kBlack;
        }
        if (std::hypot(x - 24.5, y - 26.5) < 1.5) return kGreen;
    }

    // Rim of the case.
    if (case_d > -std::max(1.0, pixel)) return kGrey;
    return kLightGrey;
}

// ---------------------------------------------------------------------------
// Kestrom: a processor chip with pins on all four sides and a coloured swirl on
// its lid.

Rgba swirl_colour(double x, double y, double cx, double cy, double radius, double pixel) {
    static constexpr std::array<Rgba, 6> hues = {kRed, kYellow, kGreen, kCyan, kBlue, kMagenta};
    const double dx = x - cx, dy = y - cy;
    const double r = std::hypot(dx, dy);
    if (r >= radius) return kClear;
    // Logarithmic spiral arms wound tighter towards the centre; wound more loosely
    // when pixels are big so the arms stay wide enough to see.
    const double twist = std::clamp(1.05 - 0.75 * pixel, 0.3, 0.9);
    const double turns = std::atan2(dy, dx) / (2 * kPi) + twist * std::log(radius / std::max(r, 0.05));
    if (pixel >= 1.0) {
        // Too coarse for gaps: a twisted colour wheel keeps the spiral readable.
        const int band = static_cast<int>(std::floor(turns * 6.0));
        return hues[static_cast<std::size_t>(((band % 6) + 6) % 6)];
    }
    // Three arms with dark gaps between them, each running through the colour
    // wheel from the rim inwards.
    constexpr int arms = 3;
    const double phase = turns * arms - std::floor(turns * arms);
    if (phase > 0.62 && r > 1.0) return kBlack;
    const int hue = static_cast<int>(std::floor(6.0 * r / radius));
    return hues[static_cast<std::size_t>(hue % 6)];
}

Rgba kestrom_shader(double x, double y, double pixel) {
    constexpr double body_l = 7, body_t = 7, body_r = 25, body_b = 25;

    const double body_d = rounded_rect_distance(x, y, body_l, body_t, body_r, body_b, 1.0);
    if (body_d <= 0) {
        if (body_d > -std::max(1.0, pixel)) return kGrey;
        const Rgba swirl = swirl_colour(x, y, 16, 16, 6.5, pixel);
        if (swirl.a) return swirl;
        // Pin-one mark in the corner of the lid.
        if (pixel < 2.0 && std::hypot(x - 10, y - 10) < 1.0) return kLightGrey;
        return kBlack;
    }

    // Pins: four on each side, 2 units wide, 4 units long.
    for (double p : {9.0, 13.0, 17.0, 21.0}) {
        const bool across = x >= p && x < p + 2;
        const bool down = y >= p && y < p + 2;
        if (across && ((y >= 3 && y < body_t) || (y >= body_b && y < 29))) return kLightGrey;
        if (down && ((x >= 3 && x < body_l) || (x >= body_r && x < 29))) return kLightGrey;
    }
    return kClear;
}

// ---------------------------------------------------------------------------
// ICO: 16-colour images with an AND transparency mask.

int palette_index(const Rgba& c) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < static_cast<int>(kPalette.size()); ++i) {
        const long dr = long(c.r) - kPalette[i].r, dg = long(c.g) - kPalette[i].g, db = long(c.b) - kPalette[i].b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// One icon image: BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask
// rows, both bottom-up and padded to 4 bytes.
Bytes ico_image(const Canvas& canvas) {
    const int w = canvas.width, h = canvas.height;
    const int xor_stride = ((w * 4 + 31) / 32) * 4;
    const int and_stride = ((w + 31) / 32) * 4;

    Bytes out;
    put_u32le(out, 40);
    put_u32le(out, static_cast<std::uint32_t>(w));
    put_u32le(out, static_cast<std::uint32_t>(h * 2));  // colour and mask halves
    put_u16le(out, 1);                                  // planes
    put_u16le(out, 4);                                  // bits per pixel
    put_u32le(out, 0);                                  // BI_RGB
    put_u32le(out, static_cast<std::uint32_t>((xor_stride + and_stride) * h));
    put_u32le(out, 0);
    put_u32le(out, 0);
    put_u32le(out, 16);  // colours used
    put_u32le(out, 0);

    for (const Rgba& c : kPalette) {
        put_u8(out, c.b);
        put_u8(out, c.g);
        put_u8(out, c.r);
        put_u8(out, 0);
    }

    for (int y = h - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(xor_stride), 0);
        for (int x = 0; x < w; ++x) {
            const Rgba& c = canvas.at(x, y);
            const int index = c.a >= 128 ? palette_index(c) : 0;
            row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
        put_bytes(out, row);
    }
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(and_stride), 0);
        for (int x = 0; x < w; ++x) {
            if (canvas.at(x, y).a < 128) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        put_bytes(out, row);
    }
    return out;
}

Bytes ico_file(const std::vector<Canvas>& images) {
    std::vector<Bytes> bodies;
    for (const Canvas& c : images) bodies.push_back(ico_image(c));

    Bytes out;
    put_u16le(out, 0);  // reserved
    put_u16le(out, 1);  // icon
    put_u16le(out, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        put_u8(out, static_cast<unsigned>(images[i].width % 256));
        put_u8(out, static_cast<unsigned>(images[i].height % 256));
        put_u8(out, 16);  // colours
        put_u8(out, 0);
        put_u16le(out, 1);  // planes
        put_u16le(out, 4);  // bits per pixel
        put_u32le(out, static_cast<std::uint32_t>(bodies[i].size()));
        put_u32le(out, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const Bytes& body : bodies) put_bytes(out, body);
    return out;
}

// ---------------------------------------------------------------------------
// PNG: 8-bit RGBA, rows filtered, compressed by zlib.

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The zlib stream of `raw` at the strongest compression; zlib's output depends only on its input
// and settings, so the files stay the same byte for byte.
bool zlib_compress(const Bytes& raw, Bytes& out) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    out.resize(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// One filtered scanline: the filter type byte, then the row filtered with it (4 bytes per pixel).
Bytes filter_row(int type, const Bytes& row, const Bytes& above) {
    Bytes out;
    out.reserve(row.size() + 1);
    put_u8(out, static_cast<unsigned>(type));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= 4 ? row[i - 4] : 0, b = above[i], c = i >= 4 ? above[i - 4] : 0;
        int predicted = 0;
        switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: break;
        }
        put_u8(out, static_cast<unsigned>(row[i] - predicted));
    }
    return out;
}

// The usual choice of filter: per row, the one whose bytes, taken as signed, sum smallest.
Bytes filtered_rows(const Canvas& canvas) {
    Bytes raw;
    Bytes above(static_cast<std::size_t>(canvas.width) * 4, 0);
    for (int y = 0; y < canvas.height; ++y) {
        Bytes row;
        row.reserve(above.size());
        for (int x = 0; x < canvas.width; ++x) {
            const Rgba& c = canvas.at(x, y);
            row.insert(row.end(), {c.r, c.g, c.b, c.a});
        }
        Bytes best;
        long best_cost = -1;
        for (int type = 0; type <= 4; ++type) {
            Bytes candidate = filter_row(type, row, above);
            long cost = 0;
            for (std::size_t i = 1; i < candidate.size(); ++i) cost += std::abs(static_cast<std::int8_t>(candidate[i]));
            if (best_cost < 0 || cost < best_cost) {
                best_cost = cost;
                best = std::move(candidate);
            }
        }
        put_bytes(raw, best);
        above = std::move(row);
    }
    return raw;
}

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_u32be(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    put_bytes(body, data);
    put_bytes(out, body);
    put_u32be(out, crc32(body.data(), body.size()));
}

Bytes png_file(const Canvas& canvas) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    Bytes header;
    put_u32be(header, static_cast<std::uint32_t>(canvas.width));
    put_u32be(header, static_cast<std::uint32_t>(canvas.height));
    put_u8(header, 8);  // bits per channel
    put_u8(header, 6);  // RGBA
    put_u8(header, 0);  // deflate
    put_u8(header, 0);  // adaptive filtering
    put_u8(header, 0);  // not interlaced
    png_chunk(out, "IHDR", header);

    Bytes compressed;
    if (!zlib_compress(filtered_rows(canvas), compressed)) return {};
    png_chunk(out, "IDAT", compressed);
    png_chunk(out, "IEND", {});
    return out;
}

// ---------------------------------------------------------------------------
// Raw RGBA: 8 bits per channel, rows top-down, no header. The programs build their icons from
// these at start-up without a decoder; the pixels are those of the icon file's image of that size.

Bytes rgba_file(const Canvas& canvas) {
    Bytes out;
    out.reserve(canvas.pixels.size() * 4);
    for (const Rgba& p : canvas.pixels) {
        put_u8(out, p.r);
        put_u8(out, p.g);
        put_u8(out, p.b);
        put_u8(out, p.a);
    }
    return out;
}

// ---------------------------------------------------------------------------
// BMP: 24 bits per pixel, BI_RGB, rows bottom-up and padded to 4 bytes.

Bytes bmp_file(const Canvas& canvas) {
    const int stride = ((canvas.width * 3 + 3) / 4) * 4;
    const std::uint32_t image_size = static_cast<std::uint32_t>(stride * canvas.height);

    Bytes out;
    put_u8(out, 'B');
    put_u8(out, 'M');
    put_u32le(out, 14 + 40 + image_size);
    put_u32le(out, 0);        // reserved
    put_u32le(out, 14 + 40);  // pixel data offset

    put_u32le(out, 40);
    put_u32le(out, static_cast<std::uint32_t>(canvas.width));
    put_u32le(out, static_cast<std::uint32_t>(canvas.height));
    put_u16le(out, 1);
    put_u16le(out, 24);
    put_u32le(out, 0);  // BI_RGB
    put_u32le(out, image_size);
    put_u32le(out, 2835);  // 72 dpi
    put_u32le(out, 2835);
    put_u32le(out, 0);
    put_u32le(out, 0);

    for (int y = canvas.height - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.width; ++x) {
            const Rgba& c = canvas.at(x, y);
            put_u8(out, c.b);
            put_u8(out, c.g);
            put_u8(out, c.r);
        }
        for (int pad = canvas.width * 3; pad < stride; ++pad) put_u8(out, 0);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Test bitmaps

std::uint8_t ramp(int i, int last) { return static_cast<std::uint8_t>((i * 255 + last / 2) / last); }

Canvas colour_bars(int size) {
    static constexpr std::array<Rgba, 8> bars = {kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kBlack};
    Canvas c(size, size);
    const int band = size * 7 / 10;  // colour bars above, grey steps below
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int column = std::min(7, x * 8 / size);
            if (y < band) {
                c.at(x, y) = bars[static_cast<std::size_t>(column)];
            } else {
                const std::uint8_t v = ramp(column, 7);
                c.at(x, y) = opaque(v, v, v);
            }
        }
    }
    return c;
}

Canvas checkerboard(int size) {
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) c.at(x, y) = (x + y) % 2 == 0 ? kWhite : kBlack;
    return c;
}

Canvas gradient(int size) {
    Canvas c(size, size);
    const int last = size - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) c.at(x, y) = opaque(ramp(x, last), ramp(y, last), ramp(x + y, 2 * last));
    return c;
}

// ---------------------------------------------------------------------------
// About picture: a Julia set in greens and blues.

Rgba fractal_colour(double t) {
    // t = 0 far from the set, 1 at its edge.
    struct Stop {
        double at;
        double r, g, b;
    };
    static constexpr std::array<Stop, 5> stops = {{
        {0.00, 0, 8, 32},
        {0.30, 0, 48, 140},
        {0.60, 0, 150, 160},
        {0.85, 0, 255, 64},
        {1.00, 210, 255, 210},
    }};
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            const double f = (t - a.at) / (b.at - a.at);
            return opaque(static_cast<std::uint8_t>(std::lround(a.r + (b.r - a.r) * f)),
                          static_cast<std::uint8_t>(std::lround(a.g + (b.g - a.g) * f)),
                          static_cast<std::uint8_t>(std::lround(a.b + (b.b - a.b) * f)));
        }
    }
    return opaque(210, 255, 210);
}

// Returns 0..1 by how close the point comes to staying bounded, or -1 inside the set.
double julia_escape(double zr, double zi) {
    constexpr double cr = -0.7269, ci = 0.1889;
    constexpr int max_iter = 160;
    for (int i = 0; i < max_iter; ++i) {
        const double r2 = zr * zr, i2 = zi * zi;
        if (r2 + i2 > 256.0) {
            // Smooth iteration count, scaled to the palette.
            const double smooth = i + 1 - std::log2(std::log2(r2 + i2) / 2.0);
            return std::pow(std::clamp(smooth / 48.0, 0.0, 1.0), 0.6);
        }
        zi = 2 * zr * zi + ci;
        zr = r2 - i2 + cr;
    }
    return -1;
}

Canvas about_picture(int width, int height) {
    Canvas c(width, height);
    const double span_x = 3.2, span_y = span_x * height / width;
    constexpr int ss = 3;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            double r = 0, g = 0, b = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    const double x = ((px + (sx + 0.5) / ss) / width - 0.5) * span_x;
                    const double y = ((py + (sy + 0.5) / ss) / height - 0.5) * span_y;
                    const double t = julia_escape(x, y);
                    const Rgba col = t < 0 ? kBlack : fractal_colour(t);
                    r += col.r;
                    g += col.g;
                    b += col.b;
                }
            }
            constexpr double n = ss * ss;
            c.at(px, py) = opaque(static_cast<std::uint8_t>(std::lround(r / n)),
                                  static_cast<std::uint8_t>(std::lround(g / n)),
                                  static_cast<std::uint8_t>(std::lround(b / n)));
        }
    }
    return c;
}

// ---------------------------------------------------------------------------

Canvas render(const Shader& shader, int size) {
    Canvas c(size, size);
    paint(c, shader);
    return c;
}

struct Design {
    const char* name;
    Shader shader;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_assets <output-folder>\n";
        return 1;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::cerr << "make_assets: cannot create " << folder.string() << ": " << ec.message() << "\n";
        return 1;
    }

    bool ok = true;
    auto save = [&](const std::string& name, const Bytes& data) {
        const auto path = folder / name;
        if (data.empty()) {
            std::cerr << "make_assets: cannot encode " << name << "\n";
            ok = false;
        } else if (!write_file(path, data)) {
            std::cerr << "make_assets: cannot write " << path.string() << "\n";
            ok = false;
        }
    };

    const std::array<Design, 2> designs = {{
        {"vantorix3", vantorix_shader},
        {"kestrom", kestrom_shader},
    }};
    for (const Design& d : designs) {
        const Canvas large = render(d.shader, 32);
        const Canvas small = render(d.shader, 16);
        save(std::string(d.name) + ".ico", ico_file({large, small}));
        save(std::string(d.name) + "-32.rgba", rgba_file(large));
        save(std::string(d.name) + "-16.rgba", rgba_file(small));
        for (int size : {16, 32, 48, 64, 128, 256})
            save(std::string(d.name) + "-" + std::to_string(size) + ".png", png_file(render(d.shader, size)));
    }

    save("colourbars.bmp", bmp_file(colour_bars(200)));
    save("checkerboard.bmp", bmp_file(checkerboard(200)));
    save("gradient.bmp", bmp_file(gradient(200)));
    save("about.bmp", bmp_file(about_picture(104, 75)));

    return ok ? 0 : 1;
}
