#include "qor-input/atencao/politicas.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace qor::input {

namespace {
// A policy file holds a few digits; anything longer is not one.
constexpr std::size_t kTamanhoMaximo = 64;
}  // namespace

PoliticasDaMaquina::PoliticasDaMaquina(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}

std::optional<std::uint32_t> PoliticasDaMaquina::ler(std::string_view nome) const {
  std::ifstream f(pasta_ / std::string(nome), std::ios::binary);
  if (!f) return std::nullopt;
  std::string s(kTamanhoMaximo + 1, '\0');
  f.read(s.data(), static_cast<std::streamsize>(s.size()));
  if (f.bad() || static_cast<std::size_t>(f.gcount()) > kTamanhoMaximo) return std::nullopt;
  s.resize(static_cast<std::size_t>(f.gcount()));
  // The line feed an editor or `echo` leaves.
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  std::uint32_t v = 0;
  auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc{} || fim != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace qor::input
