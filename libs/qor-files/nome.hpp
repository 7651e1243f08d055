#pragma once
// Whether a file name offered by the other machine may name a file in a
// destination folder here: one path component that cannot leave the folder,
// address a device, or be read two ways by the file system. Both ends check
// it, so a name one side refuses is never offered by the other.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qor::files {

// The longest name taken, in UTF-8 bytes.
inline constexpr std::size_t kLimiteDoNome = 255;

struct NomeInvalido {
  enum class Tipo : std::uint8_t {
    Vazio,
    ByteNulo,
    SeparadorDeCaminho,
    ReferenciaDeDiretorio,
    CaractereProibido,
    CaractereDeControle,
    ReservadoNoWindows,
    TerminacaoAmbigua,
    LongoDemais,
  };
  Tipo tipo = Tipo::Vazio;
  std::string nome;        // for the variants that carry the name
  char32_t caractere = 0;  // CaractereProibido
  std::size_t bytes = 0;   // LongoDemais: the name's length

  // "nome de arquivo contém caractere proibido '?': \"a?b\""
  std::string texto() const;
  // CaractereProibido("a?b", '?'), LongoDemais(256), Vazio
  std::string depuracao() const;
  friend bool operator==(const NomeInvalido&, const NomeInvalido&) = default;
};

namespace nome {

// The name unchanged, or the first rule it breaks. No file system access.
std::expected<std::string, NomeInvalido> validar(std::string_view nome);

}  // namespace nome
}  // namespace qor::files
