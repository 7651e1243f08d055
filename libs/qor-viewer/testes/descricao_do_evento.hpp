#pragma once
// For tests: a tab event as one line ("situação: …", "ativa", "chat: …"),
// so a sequence of them compares as texts.
#include <string>
#include <variant>

#include "qor-viewer/sessao/canal_da_aba.hpp"

namespace qor::viewer::teste {

inline std::string descrever(const EventoDaSessao& e) {
  namespace ev = evento_da_sessao;
  if (auto* s = std::get_if<ev::Situacao>(&e)) return "situação: " + s->texto;
  if (auto* a = std::get_if<ev::ConexaoAtiva>(&e)) return a->ativa ? "ativa" : "inativa";
  if (auto* f = std::get_if<ev::SessaoEncerrada>(&e)) return "encerrada: " + f->texto;
  if (auto* f = std::get_if<ev::FalhaAoConectar>(&e)) return "falha: " + f->texto;
  if (std::holds_alternative<ev::SenhaIncorreta>(e)) return "senha incorreta";
  if (std::holds_alternative<ev::Autenticado>(e)) return "autenticado";
  if (auto* c = std::get_if<ev::Chat>(&e)) return "chat: " + c->texto;
  if (auto* a = std::get_if<ev::Aviso>(&e)) return "aviso: " + a->texto;
  return "outro";
}

}  // namespace qor::viewer::teste
