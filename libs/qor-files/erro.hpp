#pragma once
// What ends a transfer, on either side, and the I/O error it may carry.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qor-files/mensagem.hpp"
#include "qor-files/nome.hpp"

namespace qor::files {

// A failed read or write: the system's message and its number, as in
// "No such file or directory (os error 2)", or a text of our own for what
// the system did not report ("failed to fill whole buffer").
struct ErroDeES {
  int codigo = 0;  // errno; 0 for our own
  std::string descricao;

  static ErroDeES do_sistema(int codigo);
  static ErroDeES proprio(std::string_view descricao);

  std::string texto() const;
  friend bool operator==(const ErroDeES&, const ErroDeES&) = default;
};

inline constexpr std::string_view kLeituraCurta = "failed to fill whole buffer";
// A path handed to a sender that is a FIFO, a device or a folder.
inline constexpr std::string_view kNaoEArquivoComum = "não é um arquivo comum";

struct ErroTransferencia {
  struct NomeRecusado {
    NomeInvalido motivo;
    friend bool operator==(const NomeRecusado&, const NomeRecusado&) = default;
  };
  struct AcimaDoLimite {
    std::uint64_t tamanho = 0;
    std::uint64_t limite = 0;
    friend bool operator==(const AcimaDoLimite&, const AcimaDoLimite&) = default;
  };
  struct ArquivoJaExiste {
    std::string nome;
    friend bool operator==(const ArquivoJaExiste&, const ArquivoJaExiste&) = default;
  };
  // Both hashes as 64 lower-case hex digits.
  struct HashDivergente {
    std::string esperado;
    std::string calculado;
    friend bool operator==(const HashDivergente&, const HashDivergente&) = default;
  };
  struct RecusadaPeloOutroLado {
    MotivoRecusa motivo;
    friend bool operator==(const RecusadaPeloOutroLado&, const RecusadaPeloOutroLado&) = default;
  };
  struct CanceladaPeloOutroLado {
    std::string motivo;
    friend bool operator==(const CanceladaPeloOutroLado&, const CanceladaPeloOutroLado&) = default;
  };
  struct ErroDoOutroLado {
    std::string descricao;
    friend bool operator==(const ErroDoOutroLado&, const ErroDoOutroLado&) = default;
  };
  struct ViolacaoDeProtocolo {
    std::string detalhe;
    friend bool operator==(const ViolacaoDeProtocolo&, const ViolacaoDeProtocolo&) = default;
  };
  struct TransferenciaDesconhecida {
    TransferId recebida;
    TransferId esperada;
    friend bool operator==(const TransferenciaDesconhecida&, const TransferenciaDesconhecida&) = default;
  };
  // `caminho` as the platform shows it.
  struct FalhaAoGravar {
    std::string caminho;
    ErroDeES erro;
    friend bool operator==(const FalhaAoGravar&, const FalhaAoGravar&) = default;
  };
  struct FalhaAoLer {
    std::string caminho;
    ErroDeES erro;
    friend bool operator==(const FalhaAoLer&, const FalhaAoLer&) = default;
  };

  std::variant<NomeRecusado, AcimaDoLimite, ArquivoJaExiste, HashDivergente, RecusadaPeloOutroLado,
               CanceladaPeloOutroLado, ErroDoOutroLado, ViolacaoDeProtocolo, TransferenciaDesconhecida,
               FalhaAoGravar, FalhaAoLer>
      v;

  // The text both sides log and show, and the `descricao` of the Erro
  // message sent about it.
  std::string texto() const;
  friend bool operator==(const ErroTransferencia&, const ErroTransferencia&) = default;
};

ErroTransferencia violacao(std::string detalhe);

// Mensagem::Erro { id, descricao = the error's text }.
Mensagem mensagem_de_erro(TransferId id, const ErroTransferencia& erro);

}  // namespace qor::files
