#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vexbolt::server {

// Database connections shared by the worker threads: a request leases one, uses it alone, and
// hands it back. A connection that failed is discarded instead, and a fresh one is made on demand.
template <class Connection> class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    explicit ConnectionPool(Factory make) : make_(std::move(make)) {}

    class Lease {
    public:
        Lease(ConnectionPool* pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease() {
            if (c_) {
                pool_->giveBack(std::move(c_));
            }
        }
        Connection* operator->() { return c_.get(); }
        Connection& operator*() { return *c_; }
        // The connection is in an unknown state: close it rather than reuse it.
        void discard() { c_.reset(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> c_;
    };

    // Throws whatever the factory throws when no idle connection is left and a new one fails.
    Lease lease() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return Lease(this, std::move(c));
            }
        }
        return Lease(this, make_());
    }

private:
    void giveBack(std::unique_ptr<Connection> c) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(c));
    }

    Factory make_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace vexbolt::server
