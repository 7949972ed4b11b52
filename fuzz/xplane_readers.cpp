// The importer's readers of X-Plane format data over a fuzzed file: apt.dat,
// nav.dat, fix.dat, awy.dat or one CIFP airport file, plain or
// gzip-compressed, read alone or as part of a whole import that writes the
// gauge's databases and the host's airway file.
//
// Input: one byte, then the file's contents. Bits 0-1 of the byte choose the
// file (apt.dat, nav.dat, fix.dat, CIFP "KAAA.dat"); bit 2 compresses the
// contents with gzip before they are written (a fuzzed file that begins with
// the gzip magic bytes tries damaged streams); bits 3 and 4 both set run the
// whole import, with small fixed files for the other inputs; bit 5 makes the
// file awy.dat instead (bits 0-1 then unused).
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "navimport/internal.h"
#include "navimport/navimport.h"

namespace {

using namespace navimport::detail;

const char APT[] =
    "I\n1000 Version\n"
    "1 433 1 0 KAAA Alpha Intl\n"
    "100 45.00 2 1 0.25 1 3 0 16 47.51 -122.30 0 0 3 2 1 1 34 47.49 -122.30 0 0 3 8 1 0\n"
    "99\n";
const char NAV[] =
    "I\n1100 Version\n"
    "3 47.45 -122.35 354 11680 130 19.0 AAA ENRT K1 ALPHA VORTAC\n"
    "4 47.49 -122.30 0 11150 18 180.0 IAAA KAAA K1 16 ILS-cat-I\n"
    "99\n";
const char FIX[] = "I\n1100 Version\n 47.50 -122.20 ALPHA ENRT K1 2\n99\n";
const char CIFP[] = "SID:010,1,DEP1,RW16,ALPHA,K1,E,A,E   , ,   ,TF, , , ;\n";
const char AWY[] = "I\n1100 Version\nAAA K1 3 ALPHA K1 11 F 1 030 180 V1-J2\n99\n";

// gzip stream of `text`.
std::string gzip(std::string_view text) {
    z_stream z{};
    std::string out;
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    out.resize(deflateBound(&z, text.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-xplane-readers");
    fuzz::write_file("apt.dat", std::string_view(APT));
    fuzz::write_file("nav.dat", std::string_view(NAV));
    fuzz::write_file("fix.dat", std::string_view(FIX));
    fuzz::make_folder("cifp");
    fuzz::make_folder("out");
    fuzz::write_file("cifp/KAAA.dat", std::string_view(CIFP));
    fuzz::write_file("awy.dat", std::string_view(AWY));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool awy = data[0] & 0x20;
    const int which = awy ? 4 : data[0] & 3;
    const bool compressed = data[0] & 4;
    const bool whole_import = (data[0] & 0x18) == 0x18;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string contents = compressed ? gzip(text) : std::string(text);

    static const char* const NAMES[] = {"fuzzed-apt.dat", "fuzzed-nav.dat", "fuzzed-fix.dat", "cifp/KAAA.dat",
                                        "fuzzed-awy.dat"};
    fuzz::write_file(NAMES[which], contents);

    if (whole_import) {
        navimport::Options o;
        o.sources = {which == 0 ? NAMES[0] : "apt.dat", which == 1 ? NAMES[1] : "nav.dat",
                     which == 2 ? NAMES[2] : "fix.dat", "cifp", which == 4 ? NAMES[4] : "awy.dat"};
        o.output_dir = "out";
        navimport::format_report(navimport::import_navdata(o));
    } else {
        Tally rejected;
        std::string error;
        switch (which) {
        case 0: {
            AptData apt;
            read_apt(NAMES[0], apt, rejected, error, nullptr);
            break;
        }
        case 1: {
            NavData nav;
            read_nav(NAMES[1], nav, rejected, error, nullptr);
            break;
        }
        case 2: {
            FixData fix;
            read_fix(NAMES[2], fix, rejected, error, nullptr);
            break;
        }
        case 4: {
            AwyData awy_data;
            read_awy(NAMES[4], awy_data, rejected, error);
            break;
        }
        case 3: {
            CifpAirport airport;
            read_cifp_file(NAMES[3], "KAAA", airport, error);
            break;
        }
        }
        rejected.list();
    }
    // Every input starts from the same fixed files.
    if (which == 3) fuzz::write_file(NAMES[3], std::string_view(CIFP));
    return 0;
}
