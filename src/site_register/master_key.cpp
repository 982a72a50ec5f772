// SPDX-License-Identifier: GPL-3.0-or-later
#include "master_key.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <sodium.h>

namespace karvel {

// The sizes the header declares are pinned to libsodium's own, so the buffers of KeyBytes and
// SaltBytes below are exactly what crypto_pwhash, the AEAD and crypto_kdf expect.
static_assert(KdfParams::SaltBytes == crypto_pwhash_SALTBYTES);
static_assert(MasterKey::KeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(MasterKey::KeyBytes == crypto_kdf_KEYBYTES);

KdfParams KdfParams::fresh()
{
    // The default cost goes through the same overload, so it also gets a fresh random salt.
    return fresh(crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE);
}

KdfParams KdfParams::fresh(std::uint64_t opslimit, std::uint64_t memlimit)
{
    // libsodium has to be started before randombytes_buf draws the salt.
    initialiseSodium();
    KdfParams params;
    randombytes_buf(params.salt.data(), params.salt.size());
    params.opslimit = opslimit;
    params.memlimit = memlimit;
    return params;
}

bool KdfParams::withinBounds() const noexcept
{
    // Both limits must lie between libsodium's minimum and this header's maximum; derive checks
    // this before spending any time or memory on a password.
    return opslimit >= crypto_pwhash_OPSLIMIT_MIN && opslimit <= MaxOpslimit && memlimit >= crypto_pwhash_MEMLIMIT_MIN
           && memlimit <= MaxMemlimit;
}

MasterKey::MasterKey(KdfParams params, SecureBytes sealing, SecureBytes verifier)
    : params_(params)
    , sealing_(std::move(sealing))
    , verifier_(std::move(verifier))
{
}

MasterKey MasterKey::copy() const
{
    // New guarded buffers are filled by copying the bytes, so the two keys never share memory and
    // each one's lifetime is its own.
    SecureBytes sealing(KeyBytes);
    SecureBytes verifier(KeyBytes);
    std::copy_n(sealing_.data(), KeyBytes, sealing.data());
    std::copy_n(verifier_.data(), KeyBytes, verifier.data());
    return MasterKey(params_, std::move(sealing), std::move(verifier));
}

MasterKey MasterKey::derive(const SecureBytes& password, const KdfParams& params)
{
    if (!params.withinBounds())
        throw std::invalid_argument("key-derivation limits out of bounds");

    SecureBytes root(KeyBytes);
    // crypto_pwhash is given a valid pointer even for an empty password, whose data() may be null.
    static const char empty = 0;
    const char* passwordBytes = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    // memlimit has passed withinBounds and is at most 1 GiB here, so the cast to size_t loses
    // nothing even where size_t has 32 bits.
    if (crypto_pwhash(root.data(), root.size(), passwordBytes, password.size(), params.salt.data(), params.opslimit,
                      static_cast<std::size_t>(params.memlimit), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::bad_alloc(); // the only way it fails within bounds

    // Two independent subkeys: one seals the content, the other only tells a
    // wrong password from a damaged file.
    static constexpr char context[crypto_kdf_CONTEXTBYTES] = {'K', 'A', 'R', 'V', 'E', 'L', 'r', 'g'};
    SecureBytes sealing(KeyBytes);
    SecureBytes verifier(KeyBytes);
    // Subkey ids 1 and 2 under one context give two keys from one root that tell nothing of each
    // other; changing an id or the context would derive different keys from the same password and
    // salt.
    crypto_kdf_derive_from_key(sealing.data(), sealing.size(), 1, context, root.data());
    crypto_kdf_derive_from_key(verifier.data(), verifier.size(), 2, context, root.data());
    return MasterKey(params, std::move(sealing), std::move(verifier));
}

} // namespace karvel
