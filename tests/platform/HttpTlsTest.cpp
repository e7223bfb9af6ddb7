/*
 * Shows that HTTPS transfers depend on the server's certificate being trusted. A certificate made
 * on the spot serves a local TLS server on its own thread, and the same URL is fetched twice: once
 * with default options, which must fail, and once with the certificate given as the CA file, which
 * must succeed.
 */
#include "platform/http/CurlHttp.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace sparescope::platform {
namespace {

using sparescope::testing::TempDir;

// Returns false when the minute runs out, so a stuck transfer turns into a failed check.
bool PollUntilDone(HttpClient& http, const HttpTransfer& transfer) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!transfer.IsDone() && std::chrono::steady_clock::now() < giveUp) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return transfer.IsDone();
}

// Writes a fresh self-signed certificate for 127.0.0.1 and its key as PEM files.
bool WriteSelfSignedCertificate(const std::string& certFile, const std::string& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key != nullptr && cert != nullptr;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Times are offsets in seconds from now. Starting an hour back keeps the certificate from
    // counting as not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate its own issuer. The name
    // pointer belongs to the certificate and is not freed here.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // The client connects to an address, not a name, so the address goes into the subject
    // alternative name as an IP entry. CA:TRUE lets the certificate serve as its own authority in
    // the CA file.
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      ok = ok && extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
      // Adding an extension stores a copy, so this one is freed on success too; freeing null does
      // nothing.
      X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    std::FILE* certOut = std::fopen(certFile.c_str(), "w");
    std::FILE* keyOut = std::fopen(keyFile.c_str(), "w");
    // No cipher is given, so the key is written unencrypted and the server can load it without a
    // passphrase.
    ok = certOut != nullptr && keyOut != nullptr && PEM_write_X509(certOut, cert) == 1 &&
         PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certOut != nullptr) {
      std::fclose(certOut);
    }
    if (keyOut != nullptr) {
      std::fclose(keyOut);
    }
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

TEST(HttpTls, HttpsVerifiesTheServerCertificate) {
  TempDir dir;
  const std::string certFile = (dir.Path() / "cert.pem").string();
  const std::string keyFile = (dir.Path() / "key.pem").string();
  ASSERT_TRUE(WriteSelfSignedCertificate(certFile, keyFile));
  httplib::SSLServer server(certFile.c_str(), keyFile.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret catalogue", "text/plain");
  });
  // Binding before the thread starts gives the port needed for the URL.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secure";

  // The system's CA bundle does not know this certificate: refused.
  {
    CurlHttp http;
    auto transfer = http.Get(url);
    // From here to the join the checks use EXPECT: an ASSERT would return early and destroy a
    // joinable thread, which ends the whole program.
    EXPECT_TRUE(PollUntilDone(http, *transfer));
    EXPECT_TRUE(transfer->IsNetworkError());
    EXPECT_FALSE(transfer->Error().empty());
    EXPECT_TRUE(transfer->Body().empty());
  }
  // Trusted explicitly: the answer arrives.
  {
    HttpOptions options;
    options.caFile = certFile;
    CurlHttp http(options);
    auto transfer = http.Get(url);
    EXPECT_TRUE(PollUntilDone(http, *transfer));
    EXPECT_TRUE(transfer->Succeeded()) << transfer->Error();
    EXPECT_EQ(transfer->StatusCode(), 200);
    EXPECT_EQ(transfer->Text(), "secret catalogue");
  }
  // The thread returns from listening once the server is stopped, so joining first would wait
  // forever.
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace sparescope::platform
