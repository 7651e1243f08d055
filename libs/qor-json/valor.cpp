#include "qor-json/valor.hpp"

#include "qor-json/escritor.hpp"
#include "qor-json/leitor.hpp"

namespace qor::json {

Resultado<Valor> ler_valor(Leitor& l) {
  int c = l.espiar();
  switch (c) {
    case 'n': {
      auto r = l.ler_nulo();
      if (!r) return std::unexpected(std::move(r).error());
      return Valor{};
    }
    case 't':
    case 'f': {
      auto r = l.ler_literal_bool();
      if (!r) return std::unexpected(std::move(r).error());
      return Valor{*r};
    }
    case '"': {
      std::string buf;
      auto r = l.ler_string(buf);
      if (!r) return std::unexpected(std::move(r).error());
      return Valor{std::string(*r)};
    }
    case '[': {
      auto e = l.entrar();
      if (!e) return std::unexpected(std::move(e).error());
      Valor::Lista lista;
      auto ha = l.primeiro_elemento();
      while (true) {
        if (!ha) return std::unexpected(std::move(ha).error());
        if (!*ha) break;
        auto item = ler_valor(l);
        if (!item) return item;
        lista.push_back(std::move(*item));
        ha = l.proximo_elemento();
      }
      return Valor{std::move(lista)};
    }
    case '{': {
      auto e = l.entrar();
      if (!e) return std::unexpected(std::move(e).error());
      Valor::Objeto objeto;
      std::string buf;
      auto ha = l.primeiro_membro();
      while (true) {
        if (!ha) return std::unexpected(std::move(ha).error());
        if (!*ha) break;
        auto chave = l.ler_chave(buf);
        if (!chave) return std::unexpected(std::move(chave).error());
        std::string k(*chave);
        auto item = ler_valor(l);
        if (!item) return item;
        objeto.insert_or_assign(std::move(k), std::move(*item));
        ha = l.proximo_membro();
      }
      return Valor{std::move(objeto)};
    }
    case -1: return std::unexpected(l.erro(TipoDeErro::Sintaxe, "EOF while parsing a value"));
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        auto n = l.ler_numero();
        if (!n) return std::unexpected(std::move(n).error());
        switch (n->tipo) {
          case Numero::Tipo::U64: return Valor{n->u};
          case Numero::Tipo::I64: return Valor{n->i};
          case Numero::Tipo::F64: return Valor{n->f};
        }
      }
      return std::unexpected(l.erro_no_byte("expected value"));
  }
}

void escrever_valor(Escritor& e, const Valor& valor) {
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>) {
          e.nulo();
        } else if constexpr (std::is_same_v<X, bool>) {
          e.booleano(x);
        } else if constexpr (std::is_same_v<X, std::uint64_t> || std::is_same_v<X, std::int64_t>) {
          e.inteiro(x);
        } else if constexpr (std::is_same_v<X, double>) {
          e.f64(x);
        } else if constexpr (std::is_same_v<X, std::string>) {
          e.texto(x);
        } else if constexpr (std::is_same_v<X, Valor::Lista>) {
          e.abrir_lista();
          for (const auto& item : x) escrever_valor(e, item);
          e.fechar_lista();
        } else {
          e.abrir_objeto();
          for (const auto& [k, item] : x) {
            e.chave(k);
            escrever_valor(e, item);
          }
          e.fechar_objeto();
        }
      },
      valor.v);
}

}  // namespace qor::json
