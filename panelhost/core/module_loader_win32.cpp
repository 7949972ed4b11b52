// Module loading on Windows: LoadLibrary and GetProcAddress, address lookups
// through GetModuleHandleEx, and the bitmaps from the module file's BITMAP
// resources, found by id as the simulator finds them.
#include "panelhost/core/module_loader.h"

#include "gauge_resources.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace panelhost::platform {

namespace fs = std::filesystem;

namespace {

// The system's text for an error code, on one line without its final stop.
std::string system_message(DWORD code) {
    char buffer[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer, sizeof buffer, nullptr);
    std::string s(buffer, n);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    if (s.empty()) s = "system error";
    return s + " (error " + std::to_string(code) + ")";
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A BITMAP resource is a BMP file without its 14-byte file header: the info
// header, the palette (or colour masks) and the pixels. The file header is
// put back so the one BMP decoder reads both forms. Empty when the resource is
// too short to say where its pixels start.
std::vector<uint8_t> bmp_file_of(const uint8_t* dib, size_t size) {
    constexpr uint32_t FILE_HEADER_BYTES = 14;
    constexpr uint32_t CORE_HEADER_BYTES = 12;     // BITMAPCOREHEADER: 3-byte palette entries
    constexpr uint32_t INFO_HEADER_BYTES = 40;     // BITMAPINFOHEADER and later
    constexpr uint32_t COMPRESSION_BITFIELDS = 3, COMPRESSION_ALPHABITFIELDS = 6;  // colour masks follow the header
    if (size < CORE_HEADER_BYTES) return {};
    const uint32_t header = le32(dib);
    uint64_t pixels = 0;   // offset of the pixels within the resource
    if (header == CORE_HEADER_BYTES) {
        const uint32_t bits = le16(dib + 10);
        pixels = header + (bits <= 8 ? (uint64_t(1) << bits) * 3 : 0);
    } else if (header >= INFO_HEADER_BYTES && size >= INFO_HEADER_BYTES) {
        const uint32_t bits = le16(dib + 14);
        const uint32_t compression = le32(dib + 16);
        const uint32_t colours_used = le32(dib + 32);
        uint64_t palette = colours_used ? colours_used : (bits <= 8 ? uint64_t(1) << bits : 0);
        uint64_t masks = 0;
        if (header == INFO_HEADER_BYTES && compression == COMPRESSION_BITFIELDS) masks = 12;
        if (header == INFO_HEADER_BYTES && compression == COMPRESSION_ALPHABITFIELDS) masks = 16;
        pixels = header + masks + palette * 4;
    } else {
        return {};
    }
    if (pixels > size) return {};
    const uint64_t total = FILE_HEADER_BYTES + uint64_t(size);
    if (total > UINT32_MAX) return {};
    std::vector<uint8_t> file(FILE_HEADER_BYTES);
    auto put32 = [&](size_t at, uint64_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, total);
    put32(6, 0);
    put32(10, FILE_HEADER_BYTES + pixels);
    file.insert(file.end(), dib, dib + size);
    return file;
}

// A module file opened for its resources only: nothing of it runs.
struct ResourceFile {
    HMODULE module = nullptr;
    ~ResourceFile() {
        if (module) FreeLibrary(module);
    }
};

} // namespace

ModuleHandle open_module(const std::string& path, std::string& error) {
    // No message boxes: a headless host reports load failures as text.
    UINT saved = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(fs::path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD code = GetLastError();
    SetErrorMode(saved);
    if (!module) error = system_message(code);
    return module;
}

void close_module(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

// A module handle is the module's base address; objects are told apart by it.
ObjectId module_object(ModuleHandle module) { return module; }

void* module_symbol(ModuleHandle module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

ObjectId object_of(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

size_t symbol_size(const void*) { return 0; }

// Black is keyed out, the panel system's rule for a bitmap drawn over another
// (a background drawn over nothing looks the same).
BitmapSource module_bitmaps(const std::string& path) {
    auto file = std::make_shared<ResourceFile>();
    UINT saved = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    file->module = LoadLibraryExW(fs::path(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    SetErrorMode(saved);
    return [file](int resource_id) -> std::optional<Bitmap> {
        // Resource ids are 16-bit numbers.
        if (!file->module || resource_id <= 0 || resource_id > 0xFFFF) return std::nullopt;
        HRSRC info = FindResourceA(file->module, MAKEINTRESOURCEA(resource_id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
        if (!info) return std::nullopt;
        HGLOBAL data = LoadResource(file->module, info);
        DWORD size = SizeofResource(file->module, info);
        const void* bytes = data ? LockResource(data) : nullptr;
        if (!bytes || size == 0) return std::nullopt;
        std::vector<uint8_t> bmp = bmp_file_of(static_cast<const uint8_t*>(bytes), size);
        if (bmp.empty()) return std::nullopt;
        auto image = gauge_resources::decode_bmp(bmp, true);
        if (!image) return std::nullopt;
        return Bitmap{image->width, image->height, std::move(image->rgba)};
    };
}

std::string executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return fs::path(std::wstring(buffer.data(), n)).string();
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string make_temp_dir(const std::string& parent) {
    // A name of the process and the clock, counted up until one is free.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "panelhost-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
        fs::path dir = fs::path(parent) / name;
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir.string();
        if (ec) return {};
    }
    return {};
}

} // namespace panelhost::platform
