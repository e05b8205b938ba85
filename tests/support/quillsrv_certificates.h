#pragma once
// Certificates for TLS between the equipment server and its clients, made
// with the openssl tool in a folder of the caller's.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quillsrv_test {

// Makes in `dir`: ca.pem (+ .key); server.pem/.key for localhost and
// 127.0.0.1, signed by ca; client.pem/.key (CN client-one) signed by ca;
// rogue-ca.pem and rogue.pem/.key (CN client-rogue) signed by that one.
// Throws std::runtime_error naming the command that failed.
inline void MakeCertificates(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  std::ofstream(dir / "server.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  std::ofstream(dir / "client.ext") << "extendedKeyUsage=clientAuth\n";
  auto run = [](const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("failed: " + command);
    }
  };
  auto authority = [&](const std::string& name) {
    run("openssl req -x509 " + key + " -days 2 -subj /CN=" + name + " -keyout " + d + "/" + name +
        ".key -out " + d + "/" + name + ".pem");
  };
  auto issue = [&](const std::string& name, const std::string& cn, const std::string& ca,
                   const std::string& ext) {
    run("openssl req " + key + " -subj /CN=" + cn + " -keyout " + d + "/" + name + ".key -out " +
        d + "/" + name + ".csr");
    run("openssl x509 -req -days 2 -in " + d + "/" + name + ".csr -CA " + d + "/" + ca +
        ".pem -CAkey " + d + "/" + ca + ".key -CAcreateserial -extfile " + d + "/" + ext +
        " -out " + d + "/" + name + ".pem");
  };
  authority("ca");
  authority("rogue-ca");
  issue("server", "localhost", "ca", "server.ext");
  issue("client", "client-one", "ca", "client.ext");
  issue("rogue", "client-rogue", "rogue-ca", "client.ext");
}

}  // namespace quillsrv_test
