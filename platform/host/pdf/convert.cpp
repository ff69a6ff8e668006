/*
 * Turns a file's bytes into a QPDF document, either by wrapping a JPEG in a one-page PDF or by
 * running an outside program that writes a PDF. convertToPdf looks at the bytes first, so a JPEG
 * is recognised whatever its extension; otherwise the extension picks a program, and that
 * program's output is parsed from memory. The converter map and the time limit are process-wide
 * and have no lock, so they must not change while another thread converts. The caller gets the
 * bytes in source and must keep them as long as the document.
 */
#include "convert.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <vector>
#include <sstream>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "errors.h"

extern char** environ;

namespace hostpdf {
namespace {

std::map<std::string, std::string>& converters() {
    static std::map<std::string, std::string> map;
    return map;
}

// Without a usable density the image counts as 72 dpi, which makes one pixel one point on the
// page.
struct JpegInfo {
    int width = 0, height = 0, components = 0, bits = 8;
    double dpiX = 72, dpiY = 72;
    bool adobe = false;
};

unsigned u16(const std::string& b, size_t at) {
    return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// Reads the frame header (and JFIF density) of a JPEG; false when it is none.
bool readJpeg(const std::string& b, JpegInfo& info) {
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return false;
        unsigned marker = static_cast<unsigned char>(b[at + 1]);
        // A marker may be preceded by extra 0xFF fill bytes; moving on by one byte finds the real
        // marker code behind them.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, so less than 2 is malformed and
        // the next segment starts at at + 2 + len. The bounds check here lets the branches below
        // index by len alone.
        unsigned len = u16(b, at + 2);
        if (len < 2 || at + 2 + len > b.size()) return false;
        size_t seg = at + 4;
        // A length of 14 leaves 12 data bytes, just enough for the last density byte at seg + 11.
        if (marker == 0xE0 && len >= 14 && b.compare(seg, 5, std::string("JFIF\0", 5)) == 0) {
            int units = static_cast<unsigned char>(b[seg + 7]);
            unsigned x = u16(b, seg + 8), y = u16(b, seg + 10);
            if (x > 0 && y > 0 && (units == 1 || units == 2)) {
                // Unit 2 is dots per centimetre: 118 becomes 299.72 dpi. Unit 0 gives only an
                // aspect ratio, so the defaults stay.
                info.dpiX = units == 1 ? x : x * 2.54;
                info.dpiY = units == 1 ? y : y * 2.54;
            }
        } else if (marker == 0xEE && len >= 7 && b.compare(seg, 5, "Adobe") == 0) {
            info.adobe = true;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (len < 8) return false;
            info.bits = static_cast<unsigned char>(b[seg]);
            info.height = static_cast<int>(u16(b, seg + 1));
            info.width = static_cast<int>(u16(b, seg + 3));
            info.components = static_cast<unsigned char>(b[seg + 5]);
            return info.width > 0 && info.height > 0 &&
                   (info.components == 1 || info.components == 3 || info.components == 4);
        }
        at += 2 + len;
    }
    return false;
}

std::string number(double v) {
    std::ostringstream s;
    // The classic locale keeps the decimal point a dot; a comma would break the PDF syntax built
    // from this text.
    s.imbue(std::locale::classic());
    s.precision(6);
    s << v;
    return s.str();
}

std::shared_ptr<QPDF> jpegDocument(const std::string& bytes, const JpegInfo& info) {
    auto q = std::make_shared<QPDF>();
    q->emptyPDF();
    // Pixels become points, 72 to the inch: 600 pixels at 300 dpi give 144 points.
    double w = info.width * 72.0 / info.dpiX, h = info.height * 72.0 / info.dpiY;
    QPDFObjectHandle image = q->newStream(bytes);
    QPDFObjectHandle d = image.getDict();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(info.width));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(info.height));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(info.bits));
    const char* space = info.components == 1 ? "/DeviceGray" : info.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    // The JPEG bytes go in as they are, and the PDF reader decodes them, so nothing is
    // recompressed.
    d.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
    // Adobe's CMYK JPEGs hold inverted samples.
    if (info.components == 4 && info.adobe) d.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    // An image is drawn in a unit square, so the matrix scales it to w by h, the same size as the
    // MediaBox.
    std::string content = "q " + number(w) + " 0 0 " + number(h) + " 0 0 cm /Im0 Do Q\n";
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << /XObject << >> >> >>");
    page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + number(w) + " " + number(h) + "]"));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Contents", q->newStream(content));
    QPDFPageDocumentHelper(*q).addPage(q->makeIndirectObject(page), false);
    return q;
}

std::string extensionOf(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/a.b/file" has no extension, while
    // "/a/x.tar.GZ" gives "gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

double g_timeoutSeconds = kDefaultConverterTimeout;

// Waits for the converter at most g_timeoutSeconds of real time; past that
// it is killed and reaped, and the answer is false.
bool waitBounded(pid_t pid, int& status) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(g_timeoutSeconds);
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;  // nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline) break;
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends soon; without it the child would stay
    // a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// Runs program input output without a shell; the output's bytes, or none.
std::optional<std::string> runConverter(const std::string& program, const std::string& input) {
    // The output file is made here (mode 0600, a name nobody could plant
    // first) before the converter runs; the converter writes into it.
    const char* tmp = std::getenv("TMPDIR");
    std::string output = std::string(tmp && *tmp ? tmp : "/tmp") + "/hostconvert-XXXXXX.pdf";
    // The 4 is the length of ".pdf", which mkstemps leaves alone while it replaces the X
    // characters in place.
    int fd = ::mkstemps(output.data(), 4);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    std::vector<std::string> args = {program, input, output};
    // argv points into the strings of args, so args must stay unchanged until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    std::optional<std::string> result;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (!waitBounded(pid, status)) {
            ::unlink(output.c_str());
            raise(hostErrCannotConvert, program + " did not convert " + input + " within " +
                                            std::to_string(g_timeoutSeconds) + " seconds and was ended");
        }
        std::ifstream in(output, std::ios::binary);
        // Only a normal exit with code 0 counts; a converter ended by a signal may have left half
        // a file.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && in) {
            std::ostringstream all;
            all << in.rdbuf();
            result = all.str();
        } else {
            logLine(program + " could not convert " + input);
        }
    } else {
        logLine("the converter " + program + " cannot be started");
    }
    ::unlink(output.c_str());
    return result;
}

} // namespace

void setConverter(const std::string& extension, const std::string& linuxProgram) {
    std::string ext = extension;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (linuxProgram.empty())
        converters().erase(ext);
    else
        converters()[ext] = linuxProgram;
}

void clearConverters() {
    converters().clear();
    g_timeoutSeconds = kDefaultConverterTimeout;
}

void setConverterTimeout(double seconds) { g_timeoutSeconds = seconds; }

std::shared_ptr<QPDF> convertToPdf(const std::string& linuxPath, const std::string& bytes,
                                   std::shared_ptr<const std::string>& source) {
    JpegInfo info;
    // The built-in path comes first, so a program set for "jpg" runs only on files that readJpeg
    // refuses.
    if (readJpeg(bytes, info)) {
        source = std::make_shared<const std::string>(bytes);
        return jpegDocument(*source, info);
    }
    auto it = converters().find(extensionOf(linuxPath));
    if (it == converters().end()) raise(hostErrCannotConvert, linuxPath + ": no converter for this type");
    std::optional<std::string> pdf = runConverter(it->second, linuxPath);
    // The header may follow some leading bytes, so it is sought in the first 1024. An empty output
    // file fails here too.
    if (!pdf || pdf->substr(0, 1024).find("%PDF") == std::string::npos)
        raise(hostErrCannotConvert, linuxPath + ": the converter gave no PDF");
    source = std::make_shared<const std::string>(std::move(*pdf));
    auto q = std::make_shared<QPDF>();
    q->setSuppressWarnings(true);
    try {
        // QPDF reads from this buffer without copying it, which is why source is filled before the
        // parse.
        q->processMemoryFile(linuxPath.c_str(), source->data(), source->size());
        // Walking the page tree now brings out a damaged one here, where it becomes a conversion
        // error, and not at a later use.
        q->getAllPages();
    } catch (const std::exception& e) {
        raise(hostErrCannotConvert, linuxPath + ": " + e.what());
    }
    return q;
}

} // namespace hostpdf
