#include "web/exchange.h"

#include <poll.h>

#include <algorithm>

#include "common/files.h"
#include "web/file_reply.h"

namespace kelvaro {
namespace {

constexpr std::size_t kChunk = 16384;

std::size_t at_most(std::size_t size, std::uint64_t limit) { return size < limit ? size : limit; }

}  // namespace

Exchange::Exchange(Stream stream, Ipv4 client, std::uint16_t local_port, const ServerOptions& options,
                   Guarded<Shares>& open)
    : stream_(std::move(stream)), client_(client), options_(options), place_(Place::taken(open, client)) {
    reader_.request().remote_ip = client;
    reader_.request().local_port = local_port;
    allow(options_.request_time);
}

Need Exchange::advance() {
    if (stage_ == Stage::request) return read_request();
    return stage_ == Stage::reply ? write_reply() : stream_.discard();
}

bool Exchange::take(const Shortcut& shortcut) {
    auto reply = shortcut ? shortcut(reader_.request()) : std::nullopt;
    if (!reply) return false;
    unsent_ = std::move(*reply);
    begin_reply();
    return true;
}

void Exchange::handle(const RequestHandler& handler) {
    allow(options_.upload_time);
    if (handler(reader_.request(), *this) == Handling::not_handled) {
        FileReply reply = file_reply(options_.document_root, reader_.request());
        unsent_ += reply.head;
        file_ = std::move(reply.file);
        file_left_ = reply.length;
    }
    begin_reply();
}

void Exchange::send(std::string_view bytes) {
    if (unsent_.empty() && !bytes.empty()) bytes.remove_prefix(stream_.write(bytes).count);
    unsent_ += bytes;
}

std::size_t Exchange::mg_read(char* buffer, std::size_t size) {
    size = at_most(size, reader_.content_length() - body_read_);
    if (size == 0) return 0;

    Transfer transfer;
    if (body_read_ < reader_.rest().size()) {
        transfer.count = reader_.rest().copy(buffer, size, static_cast<std::size_t>(body_read_));
    } else {
        do {
            transfer = stream_.read(buffer, size);
        } while (transfer.count == 0 && await(transfer.need));
    }
    body_read_ += transfer.count;
    // Whoever asks again is not kept waiting again.
    if (transfer.count == 0) allow({});
    return transfer.count;
}

void Exchange::allow(std::chrono::milliseconds time) { deadline_ = Instant::clock::now() + time; }

void Exchange::begin_reply() {
    stage_ = Stage::reply;
    allow(options_.reply_time);
}

Need Exchange::read_request() {
    auto status = RequestReader::Status::incomplete;
    while (status == RequestReader::Status::incomplete) {
        char bytes[kChunk];
        const Transfer transfer = stream_.read(bytes, sizeof bytes);
        if (transfer.count == 0) return transfer.need;
        status = reader_.feed({bytes, transfer.count});
    }
    if (status == RequestReader::Status::malformed) return refuse(400, "Bad Request", "Cannot parse HTTP request");
    if (status == RequestReader::Status::too_large || reader_.content_length() > options_.max_upload_bytes) {
        return refuse(413, "Request Too Large", "");
    }
    allow(options_.queue_time);
    return Need::worker;
}

Need Exchange::refuse(int status, std::string_view reason, std::string_view detail) {
    unsent_ = error_reply(status, reason, detail);
    refused_ = true;
    begin_reply();
    return write_reply();
}

Need Exchange::write_reply() {
    do {
        if (const Need need = flush(); need != Need::nothing) return need;
    } while (refill_from_file());

    // Before a close as well: this sends what the cork holds together with the end, ahead of the reset that a close
    // with bytes unread would send instead.
    if (const Need need = stream_.end_output(); need != Need::nothing) return need;
    if (!stream_.has_tls() && !may_have_unread_bytes()) return Need::closing;
    stage_ = Stage::lingering;
    return stream_.discard();
}

Need Exchange::flush() {
    while (!unsent_.empty()) {
        const Transfer transfer = stream_.write(unsent_);
        if (transfer.count == 0) return transfer.need;
        unsent_.erase(0, transfer.count);
    }
    return Need::nothing;
}

bool Exchange::refill_from_file() {
    if (file_left_ == 0) return false;
    unsent_ = read_all(file_.get(), at_most(kChunk, file_left_)).value_or("");
    file_left_ = unsent_.empty() ? 0 : file_left_ - unsent_.size();
    return !unsent_.empty();
}

// Closing with bytes unread resets the connection, and the client may lose the reply. So we let the client close
// first, except after a bare GET, which is nearly every request and has nothing more to come.
bool Exchange::may_have_unread_bytes() const {
    return refused_ || reader_.request().request_method != "GET" || reader_.content_length() > 0 ||
           !reader_.rest().empty();
}

bool Exchange::await(Need need) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Instant::clock::now());
    if (need == Need::closing || left.count() <= 0) return false;
    pollfd socket{stream_.fd(), static_cast<short>(need == Need::readable ? POLLIN : POLLOUT), 0};
    return ::poll(&socket, 1, static_cast<int>(std::min(left, options_.upload_silence).count())) != 0;
}

}  // namespace kelvaro
