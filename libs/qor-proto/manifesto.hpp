#pragma once
// The update manifest, made by the release process and downloaded by the
// update check; the program only reads it, after its signature over the exact
// downloaded bytes has been verified. No string's form is checked here: the
// update check gives them their meaning.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qor-json/tipos.hpp"

namespace qor::proto {

struct Pacote {
  std::string url;
  std::string sha256;   // 64 hex digits
  std::string formato;  // "msi" in any case: a Windows Installer package; also the file's extension

  bool eh_msi() const;

  friend bool operator==(const Pacote&, const Pacote&) = default;
};

struct Manifesto {
  std::string versao;  // major.minor.patch
  std::string url;     // the package when `plataformas` has none for this platform
  std::string sha256;
  std::string notas;
  std::map<std::string, Pacote> plataformas;  // "<os>-<arch>", compared byte for byte

  // The platform's own package, else the top-level url and sha256 as an
  // "exe" when both are given, else nothing: no installer for the platform.
  std::optional<Pacote> pacote_para(std::string_view plataforma) const;

  friend bool operator==(const Manifesto&, const Manifesto&) = default;
};

// A platform named twice keeps its later package. Text that is not UTF-8 is
// refused.
json::Resultado<Manifesto> ler_manifesto(std::span<const std::uint8_t> bytes);
json::Resultado<Manifesto> ler_manifesto(std::string_view texto);

}  // namespace qor::proto

template <>
struct qor::json::Registro<qor::proto::Pacote> {
  using T = qor::proto::Pacote;
  static constexpr std::string_view nome = "Pacote";
  static constexpr auto campos =
      std::tuple{campo("url", &T::url), campo("sha256", &T::sha256), campo("formato", &T::formato)};
};

template <>
struct qor::json::Registro<qor::proto::Manifesto> {
  using T = qor::proto::Manifesto;
  static constexpr std::string_view nome = "Manifesto";
  static constexpr unsigned kPodeFaltar = kPadrao | kPadraoNoArray;
  static constexpr auto campos =
      std::tuple{campo("versao", &T::versao), campo("url", &T::url, kPodeFaltar),
                 campo("sha256", &T::sha256, kPodeFaltar), campo("notas", &T::notas, kPodeFaltar),
                 campo("plataformas", &T::plataformas, kPodeFaltar)};
};
