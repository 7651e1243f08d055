#pragma once
// A token or credential carried in a signalling message (login, relay and
// resume tokens, ICE credentials, an account password): a text that zeroes
// itself when dropped, compares in constant time, and shows as "<redigida>".
// Unlike qor::SegredoTexto it may be copied: the server hands the same ICE
// credential to every client, and each copy is zeroed in turn.
#include <string>
#include <string_view>

#include "qor-base/segredo.hpp"
#include "qor-json/tipos.hpp"

namespace qor::proto {

class TextoSecreto {
 public:
  TextoSecreto() = default;
  explicit TextoSecreto(std::string texto) : texto_(std::move(texto)) {}
  TextoSecreto(const TextoSecreto& outro) : texto_(outro.texto_) {}
  // Copied, then the source zeroed: a moved-from short string would keep its
  // characters in its inline buffer.
  TextoSecreto(TextoSecreto&& outro) noexcept : texto_(outro.texto_) { outro.apagar(); }
  TextoSecreto& operator=(const TextoSecreto& outro);
  TextoSecreto& operator=(TextoSecreto&& outro) noexcept;
  ~TextoSecreto() { apagar(); }

  const std::string& texto() const { return texto_; }
  bool empty() const { return texto_.empty(); }
  std::string depuracao() const { return kRedigida; }

  friend bool operator==(const TextoSecreto& a, const TextoSecreto& b);

 private:
  void apagar();
  std::string texto_;
};

}  // namespace qor::proto

template <>
struct qor::json::Texto<qor::proto::TextoSecreto> {
  static Resultado<qor::proto::TextoSecreto> ler(Leitor& l) {
    auto t = QOR_TRY(ler_string(l));
    return qor::proto::TextoSecreto(std::move(t));
  }
  static void escrever(Escritor& e, const qor::proto::TextoSecreto& v) { e.texto(v.texto()); }
};
