/*
 * Builds temporary encrypted vaults on disk. Rows are generated from their index alone and the key
 * is fixed, so two large vaults of the same size hold the same plaintext. A folder is made first,
 * then the database is opened in it, the key installed and, for the large kind, the rows inserted;
 * teardown lets go of the database before deleting the folder. Large vaults are cached by size for
 * the whole process.
 */
#include "common/large_vault.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::bench {
namespace {

std::filesystem::path make_folder() {
    // mkdtemp replaces the trailing X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvarium-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

Connection open_or_throw(const std::filesystem::path& path) {
    auto conn = open_database(path.string());
    if (!conn) throw std::runtime_error("cannot open bench vault: " + conn.error().message);
    return std::move(*conn);
}

void exec_or_throw(Connection& conn, std::string_view sql) {
    if (auto r = conn.execute_batch(sql); !r) throw std::runtime_error(r.error().message);
}

SecretKey bench_key() {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    // The cast wraps modulo 256: index 0 gives 3, index 1 gives 32, and index 9 gives 264, stored
    // as 8.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return SecretKey(bytes);
}

constexpr std::array<std::string_view, 25> kServices = {
    "Banco Central", "Correo", "Tienda Online", "Foro de Viajes", "Nube de Fotos", "VPN del Trabajo", "Café Lumbre",
    "Contraseña Wi-Fi", "Gimnasio", "Biblioteca", "Seguro Médico", "Aerolínea", "Música", "Vídeo", "Periódico",
    "Ayuntamiento", "Universidad", "Farmacia", "Librería Ñandú", "Mensajería", "Impuestos", "Energía", "Agua",
    "Teléfono", "Alquiler"};
constexpr std::array<std::string_view, 4> kCategories = {"General", "Trabajo", "Personal", "Finanzas"};

struct Row {
    std::string title, username, password, url, notes, category, entry_type, totp_secret, custom_fields, tags;
};

// Remainders of i spread the variations. Row 45 has 45 % 20 = 5, so it is a password entry; 45 %
// 25 = 20 picks "Impuestos", 45 % 3 = 0 adds notes and 45 % 5 = 0 adds a TOTP secret.
Row make_row(std::size_t i) {
    const std::string_view service = kServices[i % kServices.size()];
    Row r;
    r.title = fmt::format("{} {}", service, i);
    r.category = std::string(kCategories[i % kCategories.size()]);
    r.custom_fields = i % 10 == 0 ? R"([{"key":"PIN","value":"4821"}])" : "[]";
    r.tags = i % 4 == 0 ? "trabajo, finanzas" : "";
    const std::size_t kind = i % 20;
    if (kind < 14) {
        r.entry_type = "password";
        r.username = fmt::format("usuario{}@correo.example", i);
        r.password = fmt::format("Kq7!x{}vR2#m{}", i * 7919 % 100000, i % 97);
        r.url = fmt::format("https://cuenta{}.example.com/login", i % 300);
        if (i % 3 == 0) r.notes = "Preguntas de seguridad guardadas en el cuaderno; renovar la clave cada seis meses.";
        if (i % 5 == 0) r.totp_secret = "JBFHX9CSUMMI2IFV";
    } else if (kind < 17) {
        r.entry_type = "note";
        r.password = std::string(400, 'n');
        r.notes = "Nota con instrucciones largas para recuperar la cuenta y los códigos de respaldo impresos.";
    } else if (kind < 19) {
        r.entry_type = "card";
        r.username = "Titular de la tarjeta";
        r.password = fmt::format(R"({{"number":"4111 1111 1111 {:04}","expiry":"12/29","cvv":"123"}})", i % 10000);
    } else {
        r.entry_type = "identity";
        r.username = "Nombre Apellido";
        r.password = R"({"id_number":"12345678Z","birth_date":"1990-01-01","phone":"+34 600 000 000","address":"Calle Mayor 1"})";
    }
    return r;
}

// Statement handle for the fixture's own inserts.
struct Insert {
    sqlite3_stmt* stmt = nullptr;
    ~Insert() { sqlite3_finalize(stmt); }
};

void fill(Vault& vault, std::size_t entries) {
    FieldCipher cipher(*vault.require_key());
    auto enc = [&](const std::string& plain) {
        auto r = cipher.encrypt(plain);
        if (!r) throw std::runtime_error(r.error());
        return std::move(*r);
    };
    // One transaction covers all the rows, so SQLite does not have to commit, and sync to disk,
    // after each insert.
    exec_or_throw(vault.connection(), "BEGIN");
    Insert insert;
    const char* sql =
        "INSERT INTO entries (title, username, password_enc, url, notes, category, entry_type, totp_secret, "
        "custom_fields, tags, is_favorite, last_used_at, is_deleted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "?10, ?11, ?12, ?13)";
    if (sqlite3_prepare_v2(vault.connection().handle(), sql, -1, &insert.stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(vault.connection().handle()));
    for (std::size_t i = 0; i < entries; ++i) {
        const Row r = make_row(i);
        // The order matches ?1 to ?10. Category and entry type are stored as plain text; the other
        // eight go through the cipher, empty ones included.
        const std::string values[] = {enc(r.title), enc(r.username), enc(r.password),      enc(r.url),
                                      enc(r.notes), r.category,      r.entry_type,         enc(r.totp_secret),
                                      enc(r.custom_fields),          enc(r.tags)};
        for (int c = 0; c < 10; ++c)
            sqlite3_bind_text(insert.stmt, c + 1, values[c].data(), static_cast<int>(values[c].size()),
                              SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.stmt, 11, i % 9 == 0 ? 1 : 0);
        // Bindings survive sqlite3_reset, so the null has to be bound explicitly; otherwise rows 1
        // to 5 would keep row 0's timestamp.
        if (i % 6 == 0)
            sqlite3_bind_text(insert.stmt, 12, "2026-11-30T10:00:00Z", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(insert.stmt, 12);
        // Rows 49, 99, 149 and so on: 1,000 entries give 20 deleted ones.
        sqlite3_bind_int(insert.stmt, 13, i % 50 == 49 ? 1 : 0);  // a few in the trash
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(vault.connection().handle()));
        sqlite3_reset(insert.stmt);
    }
    exec_or_throw(vault.connection(), "COMMIT");
}

}  // namespace

// folder_ is declared before vault_, so it exists when the database is opened inside it. The key
// goes in before fill, which needs it to encrypt.
LargeVault::LargeVault(std::size_t entries)
    : folder_(make_folder()), entries_(entries), vault_(open_or_throw(folder_ / "vault.db")) {
    vault_.install_key(bench_key());
    fill(vault_, entries);
}

LargeVault::~LargeVault() {
    // Members are destroyed only after this body ends, so the connection is replaced by an empty
    // one here, before the folder holding its file is removed.
    vault_.connection() = Connection();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

EmptyVault::EmptyVault()
    : folder_(make_folder()), state_(std::make_unique<SharedVault>(Vault(open_or_throw(folder_ / "vault.db")))) {
    state_->lock()->install_key(bench_key());
}

EmptyVault::~EmptyVault() {
    state_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

LargeVault& large_vault(std::size_t entries) {
    static std::map<std::size_t, std::unique_ptr<LargeVault>> vaults;
    // A size not seen before gets an empty slot here. If construction throws, the slot stays empty
    // and the next call tries again.
    auto& slot = vaults[entries];
    if (!slot) slot = std::make_unique<LargeVault>(entries);
    return *slot;
}

}  // namespace tolvarium::bench
