#include "web/server.h"

#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <thread>

#include "common/lifetime.h"
#include "web/poller.h"
#include "web/workers.h"

namespace kelvaro {
namespace {

constexpr int kBacklog = 512;
constexpr int kEventsPerTurn = 64;
constexpr int kAcceptsPerTurn = 16;
constexpr std::chrono::milliseconds kSweepInterval(250);

struct Listener {
    UniqueFd socket;
    ListeningPort port;
};

// A plain listener is corked, and so are the connections it accepts: a reply's last part leaves with the end of the
// connection rather than ahead of it in a packet of its own, which saves the device's one core a packet a redirect.
// No handler here waits for its client between parts of a reply. A TLS handshake's messages must leave at once.
std::optional<Listener> listen_on(Ipv4 host, ListeningPort port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address = Endpoint{host, port.port}.socket_address();
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    const int on = 1;
    if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (!port.tls && ::setsockopt(socket.get(), IPPROTO_TCP, TCP_CORK, &on, sizeof on) != 0) ||
        ::bind(socket.get(), generic, size) != 0 || ::listen(socket.get(), kBacklog) != 0 ||
        ::getsockname(socket.get(), generic, &size) != 0) {
        return std::nullopt;
    }
    return Listener{std::move(socket), {Endpoint::from(address).port, port.tls}};
}

class EventServer final : public WebServer {
public:
    EventServer(RequestHandler handler, ServerOptions options, Shortcut shortcut)
        : handler_(std::move(handler)),
          shortcut_(std::move(shortcut)),
          options_(std::move(options)),
          workers_(options_.num_threads, [this](std::unique_ptr<Exchange> exchange) { work(std::move(exchange)); }) {}

    ~EventServer() override {
        stopping_ = true;
        ::eventfd_write(bell_.get(), 1);
        if (thread_.joinable()) thread_.join();
    }

    bool start() {
        // The certificate is read before any port opens, so that the ports open together: a client that
        // finds one of them answering finds them all.
        const auto& ports = options_.listening_ports;
        if (std::any_of(ports.begin(), ports.end(), [](const ListeningPort& port) { return port.tls; })) {
            tls_ = load_tls_context(options_.ssl_certificate);
            if (!tls_) return false;
        }
        for (const ListeningPort& port : ports) {
            auto listener = listen_on(options_.listening_address, port);
            if (!listener || !poller_.watch(listener->socket.get())) return false;
            listeners_.push_back(std::move(*listener));
        }
        if (!poller_.watch(bell_.get()) || !poller_.watch(tls_poller_.fd())) return false;
        thread_ = start_thread("web server", [this] { run(); });
        return true;
    }

    std::uint16_t port(std::size_t listener) const override { return listeners_[listener].port.port; }

private:
    // The one function here that runs in the workers.
    void work(std::unique_ptr<Exchange> exchange) {
        if (Instant::clock::now() >= exchange->deadline()) return;
        exchange->handle(handler_);
        if (exchange->advance() == Need::closing) return;
        handed_back_.lock()->push_back(std::move(exchange));
        ::eventfd_write(bell_.get(), 1);
    }

    void run() {
        while (!stopping_) {
            const int patience = parked_.empty() ? -1 : static_cast<int>(kSweepInterval.count());
            for (const int fd : poller_.wait(kEventsPerTurn, patience)) attend_to(fd);
            close_overdue();
        }
    }

    void attend_to(int fd) {
        for (const Listener& listener : listeners_) {
            if (fd == listener.socket.get()) return accept_from(listener);
        }
        if (fd == bell_.get()) return take_back();
        if (fd != tls_poller_.fd()) return resume(fd);
        // A handshake is long work for the device's processor. At one a turn, a flood of them starves nobody else.
        for (const int secured : tls_poller_.wait(1, 0)) resume(secured);
    }

    void accept_from(const Listener& listener) {
        for (int i = 0; i < kAcceptsPerTurn; ++i) {
            sockaddr_in address{};
            socklen_t size = sizeof address;
            UniqueFd socket(::accept4(listener.socket.get(), reinterpret_cast<sockaddr*>(&address), &size,
                                      SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!socket) {
                // Out of descriptors or memory, the listener stays ready, and we would spin.
                if (errno != EAGAIN && errno != ECONNABORTED) std::this_thread::sleep_for(kSweepInterval);
                return;
            }
            admit(std::move(socket), Endpoint::from(address).address, listener.port);
        }
    }

    void admit(UniqueFd socket, Ipv4 client, ListeningPort port) {
        if (!make_room_for(client)) return;
        TlsSession tls(port.tls ? SSL_new(tls_.get()) : nullptr);
        if (port.tls && !tls) return;
        auto exchange =
            std::make_unique<Exchange>(Stream(std::move(socket), std::move(tls)), client, port.port, options_, open_);
        if (port.tls) return park(std::move(exchange), Need::readable);
        advance(std::move(exchange));
    }

    // At a limit a connection that waits for its client makes way, never one that is being answered: first one whose
    // reply is whole, then the one that has waited longest for its request. At its own limit the client loses one of
    // its own; at the total limit one of those who hold at least their even share, so that a crowd of strangers with a
    // connection or two each costs a browser none of its few, and many connections from one address cost others none.
    bool make_room_for(Ipv4 client) {
        if (fits_within_limits(client)) return true;
        // Replies that the workers have finished may have ended their connections.
        take_back();
        if (fits_within_limits(client)) return true;
        auto open = open_.lock();
        const bool has_its_share = open->of(client) >= options_.max_connections_per_address;
        const auto holds_enough = [&](Ipv4 holder) {
            return has_its_share ? holder == client : open->holds_even_share(holder);
        };
        int loser = least_missed(holds_enough);
        if (loser < 0 && !has_its_share) loser = least_missed([](Ipv4) { return true; });
        const Ipv4 greediest = has_its_share ? client : open->greediest();
        open.held().unlock();
        if (loser >= 0) return parked_.erase(loser) > 0;
        // Nothing waits for its client. Of the requests that wait for a worker, the newest has waited least.
        return workers_.drop_one_of(greediest);
    }

    bool fits_within_limits(Ipv4 client) const {
        return open_.lock()->fits_within_limits(client, options_.max_connections_per_address, options_.max_connections);
    }

    // The descriptor of the parked connection, of a client that qualifies, whose close costs least; negative if none.
    template <typename Qualifies>
    int least_missed(const Qualifies& qualifies) const {
        const Exchange* chosen = nullptr;
        const auto cheaper = [](const Exchange& a, const Exchange& b) {
            if (a.has_replied() != b.has_replied()) return a.has_replied();
            return a.deadline() < b.deadline();
        };
        for (const auto& [fd, exchange] : parked_) {
            if (!exchange->has_replied() && !exchange->awaits_request()) continue;
            if (qualifies(exchange->client()) && (!chosen || cheaper(*exchange, *chosen))) chosen = exchange.get();
        }
        return chosen ? chosen->stream().fd() : -1;
    }

    void take_back() {
        eventfd_t rings = 0;
        ::eventfd_read(bell_.get(), &rings);
        auto exchanges = std::exchange(*handed_back_.lock(), {});
        for (auto& exchange : exchanges) advance(std::move(exchange));
    }

    void resume(int fd) {
        if (auto entry = parked_.extract(fd)) advance(std::move(entry.mapped()));
    }

    void advance(std::unique_ptr<Exchange> exchange) {
        Need need = exchange->advance();
        if (need == Need::worker && exchange->take(shortcut_)) need = exchange->advance();
        if (need == Need::worker) return workers_.submit(std::move(exchange));
        if (need != Need::closing) park(std::move(exchange), need);
    }

    void park(std::unique_ptr<Exchange> exchange, Need need) {
        const int fd = exchange->stream().fd();
        Poller& poller = exchange->stream().has_tls() ? tls_poller_ : poller_;
        if (poller.watch_once(fd, need == Need::writable)) parked_.emplace(fd, std::move(exchange));
    }

    void close_overdue() {
        const Instant now = Instant::clock::now();
        if (now < next_sweep_) return;
        next_sweep_ = now + kSweepInterval;
        for (auto entry = parked_.begin(); entry != parked_.end();) {
            entry = now >= entry->second->deadline() ? parked_.erase(entry) : std::next(entry);
        }
    }

    const RequestHandler handler_;
    const Shortcut shortcut_;
    const ServerOptions options_;
    TlsContext tls_;
    std::vector<Listener> listeners_;
    Guarded<Shares> open_;

    // The event thread's own: the connections that wait for their clients, by descriptor.
    std::map<int, std::unique_ptr<Exchange>> parked_;
    Poller poller_;
    Poller tls_poller_;
    Instant next_sweep_;

    Guarded<std::vector<std::unique_ptr<Exchange>>> handed_back_;
    UniqueFd bell_{::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    std::atomic<bool> stopping_{false};

    // Last, since their threads use all of the above.
    Workers workers_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<WebServer> WebServer::mg_start(RequestHandler handler, ServerOptions options, Shortcut shortcut) {
    std::signal(SIGPIPE, SIG_IGN);
    auto server = std::make_unique<EventServer>(std::move(handler), std::move(options), std::move(shortcut));
    if (!server->start()) return nullptr;
    return server;
}

}  // namespace kelvaro
