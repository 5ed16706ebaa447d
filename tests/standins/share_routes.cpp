// The share page of sends under /share: GET /share?id={id} serves the page, which reads the key
// from the link's fragment (it never reaches this server), asks POST /share/open {"id"} for the
// send and decrypts it in the browser. Opening goes through the backend's open_password_send as
// an anonymous visitor, so every opening counts one view and a send past its expiry or view
// limit answers 404 {"error"}.

#include "http_reply.hpp"
#include "router.hpp"
#include "rpc_functions.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

constexpr const char* kSharePage = R"html(<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>Tolvarium · Send</title></head>
<body>
<h1 id="name">Send</h1>
<p id="status">Abriendo…</p>
<pre id="password"></pre>
<pre id="note"></pre>
<script>
(async () => {
  const status = document.getElementById("status");
  const id = new URLSearchParams(location.search).get("id") || "";
  const key = new URLSearchParams(location.hash.slice(1)).get("key") || "";
  const reply = await fetch("/share/open", {method: "POST", headers: {"Content-Type": "application/json"},
                                            body: JSON.stringify({id})});
  const send = await reply.json();
  if (!reply.ok) { status.textContent = send.error; return; }
  const raw = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const keyBytes = raw(key.replace(/-/g, "+").replace(/_/g, "/") + "=");
  const sealed = raw(send.data_enc);
  const cryptoKey = await crypto.subtle.importKey("raw", keyBytes, "AES-GCM", false, ["decrypt"]);
  const plain = await crypto.subtle.decrypt({name: "AES-GCM", iv: sealed.slice(0, 12)}, cryptoKey, sealed.slice(12));
  const payload = JSON.parse(new TextDecoder().decode(plain));
  document.getElementById("name").textContent = send.name;
  document.getElementById("password").textContent = payload.password;
  document.getElementById("note").textContent = payload.note;
  status.textContent = "Vistas: " + send.view_count + " de " + send.max_views;
})().catch((e) => { document.getElementById("status").textContent = "No se pudo abrir: " + e; });
</script>
</body></html>
)html";

void share_page(ServiceState&, const httplib::Request&, httplib::Response& res, const Captures&) {
    res.status = 200;
    res.set_content(kSharePage, "text/html; charset=utf-8");
}

void open_send(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = json_body(req);
    if (!body || !body->is_object() || !body->value("id", json()).is_string()) {
        return reply_json(res, 400, {{"error", "Falta el id"}});
    }
    auto opened = call_function(state, {{"role", "anon"}}, "open_password_send", {{"p_id", (*body)["id"]}});
    if (!opened) return reply_json(res, 404, {{"error", "El envío no existe, ha caducado o ya no admite más visitas"}});
    reply_json(res, 200, *opened);
}

}  // namespace

void add_share_routes(Router& router) {
    router.add("GET", "/share", share_page);
    router.add("POST", "/share/open", open_send);
}

}  // namespace tolvarium::standins
