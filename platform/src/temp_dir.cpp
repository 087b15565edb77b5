// The owner of a temporary directory: the same on every system.
#include "platform/temp_dir.hpp"

#include <cstdint>
#include <random>
#include <string_view>
#include <utility>

#include "platform/tree_removal.hpp"
#include "temp_dir_name.hpp"

namespace platform {
namespace {

constexpr std::string_view name_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int name_length = 6;

}  // namespace

std::string random_temp_name_part() {
    // Seeded from one 64-bit value: a seed sequence costs every new thread far more, and a
    // taken name is retried anyway.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return std::mt19937_64(std::uint64_t{device()} << 32U | device());
    }()};
    std::uniform_int_distribution<std::size_t> pick(0, name_alphabet.size() - 1);
    std::string part;
    for (int i = 0; i < name_length; ++i) {
        part += name_alphabet[pick(generator)];
    }
    return part;
}

TempDir TempDir::create(std::string_view prefix, std::string what) {
    TempCreation creation;
    std::filesystem::path path = create_unique_temp_dir(prefix);
    TempListing listing = creation.list(path, std::move(what));
    return TempDir(std::move(path), std::move(listing));
}

TempDir::TempDir(TempDir&& other) noexcept
    : path_(std::exchange(other.path_, {})), listing_(std::move(other.listing_)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
        listing_ = std::move(other.listing_);
    }
    return *this;
}

TempDir::~TempDir() {
    remove();
}

std::optional<std::filesystem::path> TempDir::keep() {
    if (path_.empty() || listing_.claimed() || temp_paths_refused()) {
        return std::nullopt;
    }
    const TempListing listing = std::move(listing_);
    return std::exchange(path_, {});
}

std::error_code TempDir::remove() {
    if (path_.empty()) {
        return {};
    }
    const std::filesystem::path path = std::exchange(path_, {});
    // Taken off the list only once the tree is gone, so that an early end meanwhile removes it too.
    TempListing listing = std::move(listing_);
    if (listing.claimed()) {
        return {};
    }
    const std::error_code error = remove_tree(path);
    if (is_out_of_descriptors(error)) {
        // Other threads hold the descriptors for now (another test's pipes): the path goes when
        // they have let go, at the end of the run.
        listing.defer_removal();
        return {};
    }
    return error;
}

}  // namespace platform
