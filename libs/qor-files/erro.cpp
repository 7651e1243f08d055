#include "qor-files/erro.hpp"

#include <cstring>

#include <fmt/format.h>

#include "qor-base/texto.hpp"

namespace qor::files {

ErroDeES ErroDeES::do_sistema(int codigo) {
  char buffer[256];
  // The GNU strerror_r, which returns the text (maybe not in `buffer`).
  const char* texto = ::strerror_r(codigo, buffer, sizeof buffer);
  return ErroDeES{codigo, fmt::format("{} (os error {})", texto, codigo)};
}

ErroDeES ErroDeES::proprio(std::string_view descricao) { return ErroDeES{0, std::string(descricao)}; }

std::string ErroDeES::texto() const { return descricao; }

namespace {

struct Texto {
  std::string operator()(const ErroTransferencia::NomeRecusado& e) const {
    return "nome de arquivo recusado: " + e.motivo.texto();
  }
  std::string operator()(const ErroTransferencia::AcimaDoLimite& e) const {
    return fmt::format("arquivo tem {} bytes, acima do limite de {} configurado para recebimento", e.tamanho,
                       e.limite);
  }
  std::string operator()(const ErroTransferencia::ArquivoJaExiste& e) const {
    return fmt::format("já existe um arquivo chamado {} no diretório de destino", entre_aspas(e.nome));
  }
  std::string operator()(const ErroTransferencia::HashDivergente& e) const {
    return fmt::format(
        "conteúdo recebido não confere com o hash anunciado \u2014 esperado {}, calculado {}; o arquivo foi "
        "descartado",
        e.esperado, e.calculado);
  }
  std::string operator()(const ErroTransferencia::RecusadaPeloOutroLado& e) const {
    return "o outro lado recusou a transferência: " + depuracao(e.motivo);
  }
  std::string operator()(const ErroTransferencia::CanceladaPeloOutroLado& e) const {
    return "transferência cancelada: " + e.motivo;
  }
  std::string operator()(const ErroTransferencia::ErroDoOutroLado& e) const {
    return "o outro lado relatou erro: " + e.descricao;
  }
  std::string operator()(const ErroTransferencia::ViolacaoDeProtocolo& e) const {
    return "violação de protocolo: " + e.detalhe;
  }
  std::string operator()(const ErroTransferencia::TransferenciaDesconhecida& e) const {
    return fmt::format("mensagem para transferência desconhecida {} (esperada {})", e.recebida.depuracao(),
                       e.esperada.depuracao());
  }
  std::string operator()(const ErroTransferencia::FalhaAoGravar& e) const {
    return fmt::format("falha ao gravar {}: {}", entre_aspas(e.caminho), e.erro.texto());
  }
  std::string operator()(const ErroTransferencia::FalhaAoLer& e) const {
    return fmt::format("falha ao ler {}: {}", entre_aspas(e.caminho), e.erro.texto());
  }
};

}  // namespace

std::string ErroTransferencia::texto() const { return std::visit(Texto{}, v); }

ErroTransferencia violacao(std::string detalhe) {
  return ErroTransferencia{ErroTransferencia::ViolacaoDeProtocolo{std::move(detalhe)}};
}

Mensagem mensagem_de_erro(TransferId id, const ErroTransferencia& erro) {
  return Mensagem{Mensagem::Erro{id, erro.texto()}};
}

}  // namespace qor::files
