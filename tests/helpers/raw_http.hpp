#pragma once
// A deliberately plain HTTP/1.1 client for the service tests: it sends exactly the bytes it is
// given (methods, paths, headers and framing that a library client would tidy up) and reads
// the answer until the server closes the connection.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvarium::testing {

struct RawResponse {
    int status = 0;  // 0: no answer at all (connection refused or closed first)
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string raw;  // every byte received, for tests that look past the first answer

    bool has(const std::string& name) const { return headers.count(name) > 0; }
    // The first value of the header, or "" when absent.
    std::string header(const std::string& name) const;
};

// A socket connected to 127.0.0.1:`port` whose sends and receives give up after `patience`,
// or -1.
int connect_loopback(std::uint16_t port, std::chrono::seconds patience = std::chrono::seconds(60));

// Sends `bytes` to 127.0.0.1:`port` and reads until the server closes (at most 60 s).
RawResponse send_raw(std::uint16_t port, const std::string& bytes);

// One kept-open connection: send a request, read exactly its answer, send the next.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(const std::string& bytes);
    // Reads one answer: its head and as many body bytes as its Content-Length says.
    RawResponse read_response();

private:
    int fd_ = -1;
    std::string pending_;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request with "Host" and "Connection: close"; a non-empty body gets its Content-Length.
RawResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                         const HeaderList& headers = {}, const std::string& body = {});

}  // namespace tolvarium::testing
