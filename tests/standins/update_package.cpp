#include "update_package.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace tolvarium::standins {
namespace {

// `width - 1` octal digits, zero-padded, then a NUL.
void put_octal(char* field, std::size_t width, unsigned long long value) {
    for (std::size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = '\0';
}

std::string header_of(const PackageMember& member) {
    std::string header(512, '\0');
    std::string name = member.path;
    if (member.type == '5' && !name.ends_with('/')) name += '/';
    if (name.size() > 100) throw std::invalid_argument("package member name too long: " + name);
    std::memcpy(header.data(), name.data(), name.size());
    put_octal(header.data() + 100, 8, member.mode);
    put_octal(header.data() + 108, 8, 0);
    put_octal(header.data() + 116, 8, 0);
    put_octal(header.data() + 124, 12, member.type == '0' ? member.content.size() : 0);
    put_octal(header.data() + 136, 12, 0);
    header[156] = member.type;
    if (member.type == '2') std::memcpy(header.data() + 157, member.content.data(), std::min<std::size_t>(100, member.content.size()));
    std::memcpy(header.data() + 257, "ustar", 6);
    std::memcpy(header.data() + 263, "00", 2);
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    put_octal(header.data() + 148, 7, sum);
    header[155] = ' ';
    return header;
}

std::string gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib cannot start");
    }
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib could not compress");
    return out;
}

}  // namespace

std::string make_update_package(const std::vector<PackageMember>& members) {
    std::string tar;
    for (const PackageMember& member : members) {
        tar += header_of(member);
        if (member.type == '0') {
            tar += member.content;
            tar.append((512 - member.content.size() % 512) % 512, '\0');
        }
    }
    tar.append(1024, '\0');
    return gzip(tar);
}

std::string program_package(const std::string& version) {
    return make_update_package({{"tolvarium", "#!/bin/sh\necho 'Tolvarium " + version + "'\n", 0755},
                                {"README", "Tolvarium " + version + "\n", 0644},
                                {"version", version + "\n", 0644}});
}

}  // namespace tolvarium::standins
