// SPDX-License-Identifier: GPL-3.0-or-later
#include "kdbx_gcrypt.h"

#include <mutex>
#include <string>

#include "kdbx_key.h"

namespace karvel::kdbx {

// Its secure memory is not used: the keys live in SecureBytes, and its own
// key schedules are wiped when their handles close.
void useGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

void checkGcrypt(gcry_error_t error, const char* what)
{
    if (error)
        throw KdbxError(KdbxError::Problem::Damaged, std::string(what) + ": " + gcry_strerror(error));
}

CipherHandle openCipher(int algorithm, int mode)
{
    useGcrypt();
    gcry_cipher_hd_t handle = nullptr;
    checkGcrypt(gcry_cipher_open(&handle, algorithm, mode, 0), "cipher");
    return CipherHandle(handle);
}

CipherHandle contentCipher(const Header& header, const SecureBytes& transformed)
{
    // libgcrypt would take an IV of another size with a warning on the
    // standard error, cut or padded: no database has one.
    if (header.encryptionIv.size() != (header.cipher == Cipher::ChaCha20 ? 12U : 16U))
        throw KdbxError(KdbxError::Problem::Damaged, "an IV of another size than its cipher's");
    const SecureBytes key = sha256(header.masterSeed, {transformed.data(), transformed.size()});
    CipherHandle cipher;
    switch (header.cipher) {
    case Cipher::Aes256: cipher = openCipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC); break;
    case Cipher::Twofish: cipher = openCipher(GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC); break;
    case Cipher::ChaCha20: cipher = openCipher(GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_STREAM); break;
    }
    checkGcrypt(gcry_cipher_setkey(cipher.get(), key.data(), key.size()), "the cipher's key");
    checkGcrypt(gcry_cipher_setiv(cipher.get(), header.encryptionIv.data(), header.encryptionIv.size()),
                "the cipher's IV");
    return cipher;
}

} // namespace karvel::kdbx
