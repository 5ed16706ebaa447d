import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { stripComments } from "../contract/commandTable";
import en from "./en.json";
import es from "./es.json";
import i18n, { initI18n } from "./index";
import { NATIVE_MESSAGES, nativeText } from "./nativeMessages";

const NATIVE_ROOT = join(__dirname, "../../../src");

/** Native texts that never reach the page: the tray menu, the pages the browser shows after a
 *  sign-in, start-up failures shown before any page, a library's own English, and data (the title
 *  of an imported entry without one, the strength words, which the page takes by level). */
const NOT_SHOWN = new Set([
  "Acceso rápido",
  "Autenticación completada",
  "Enlace no válido",
  "Esta respuesta no corresponde al inicio de sesión en curso. Vuelve a Tolvarium e inténtalo de nuevo.",
  "Puedes cerrar esta pestaña y volver a Tolvarium.",
  "Error al iniciar Tolvarium: %s\\n",
  "No se pudo abrir la base de datos: {}",
  "Ruta del vault contiene caracteres no válidos",
  "Query returned no rows",
  "Sin título",
  "Muy débil",
  "Muy fuerte",
]);

function nativeSources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return nativeSources(path);
    return /\.(cpp|hpp)$/.test(name) ? [path] : [];
  });
}

type Literal = { text: string; file: string; userMessage: boolean };

const SPANISH = /[áéíóúñ¿¡]|\b(de|la|el|no|en|un|una|se|que|con|por|para|tu|al|del|los|las|sin|hay|ya)\b/;
const LOG_CALL = /->(info|warn|error|debug|trace|critical)\([^;]*$/;
const SQL = /\b(SELECT|INSERT|UPDATE|DELETE FROM|CREATE|ALTER|PRAGMA|WHERE)\b/;

/** Every string literal of the native sources, adjacent literals joined as the compiler joins
 *  them. A user message is one that reads as a Spanish sentence and is not a log line or SQL. */
function nativeLiterals(): Literal[] {
  const found: Literal[] = [];
  for (const path of nativeSources(NATIVE_ROOT)) {
    const source = stripComments(readFileSync(path, "utf8"));
    for (const run of source.matchAll(/"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*/g)) {
      const text = [...run[0].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((m) => m[1]).join("");
      const before = source.slice(Math.max(0, run.index - 160), run.index);
      const userMessage = /^[¿¡A-ZÁÉÍÓÚ]/.test(text) && text.includes(" ") && SPANISH.test(text) && !LOG_CALL.test(before) && !SQL.test(text);
      found.push({ text: text.replace(/\\"/g, '"'), file: relative(NATIVE_ROOT, path), userMessage });
    }
  }
  return found;
}

const literals = nativeLiterals();
const written = new Set(literals.map((l) => l.text));
/** The native side writes `text`: as one literal, or as a literal followed by the value it adds. */
const nativelyWritten = (text: string) => written.has(text) || (text.endsWith("{}") && written.has(text.slice(0, -2)));
const known = (text: string) => text in NATIVE_MESSAGES || `${text}{}` in NATIVE_MESSAGES || NOT_SHOWN.has(text);

describe("the table of native messages", () => {
  it("finds the native sources", () => {
    expect(literals.filter((l) => l.userMessage).length).toBeGreaterThan(100);
  });

  it("knows every message the native side can send to the page", () => {
    const unknown = literals.filter((l) => l.userMessage && !known(l.text)).map((l) => `${l.file}: ${l.text}`);
    expect([...new Set(unknown)]).toStrictEqual([]);
  });

  it("holds only texts the native side still writes", () => {
    const stale = Object.keys(NATIVE_MESSAGES).filter((text) => !nativelyWritten(text));
    expect(stale).toStrictEqual([]);
  });

  it("names keys that both languages hold, the Spanish text being the native one", () => {
    const group = (table: unknown) => (table as { native: Record<string, string> }).native;
    const problems = Object.entries(NATIVE_MESSAGES).flatMap(([text, key]) => {
      const name = key.replace(/^native\./, "");
      const spanish = group(es)[name];
      if (spanish === undefined || group(en)[name] === undefined) return [`${key} missing`];
      let n = 0;
      const expected = text.replace(/\{\}/g, () => `{{v${++n}}}`);
      return spanish === expected ? [] : [`${key}: ${spanish} ≠ ${expected}`];
    });
    expect(problems).toStrictEqual([]);
  });
});

describe("showing a native message", () => {
  beforeAll(() => {
    initI18n("es");
  });

  it.each([
    ["en", "Email o contraseña incorrectos.", "Wrong email or password."],
    ["en", "Estos códigos son de una versión anterior: crea códigos nuevos", "These codes are from an earlier version: make new codes"],
    ["en", "No hay códigos de recuperación configurados en este dispositivo", "No recovery codes are set up on this device"],
    ["en", "Demasiados intentos fallidos. Espera 30s antes de intentarlo de nuevo.", "Too many failed attempts. Wait 30s before trying again."],
    ["en", "3 entradas no se pudieron sincronizar", "3 entries could not be synced"],
    // Nested: the inserted value is a native message of its own; the library's English stays.
    ["en", "El cambio de contraseña maestra no se pudo completar en la cuenta: Sin conexión: timeout",
      "The master-password change could not be completed on the account: No connection: timeout"],
    ["en", "Sin conexión: Couldn't connect to server", "No connection: Couldn't connect to server"],
    ["en", "Un texto que la tabla no conoce", "Un texto que la tabla no conoce"],
    ["es", "Email o contraseña incorrectos.", "Email o contraseña incorrectos."],
    ["es", "Demasiados intentos fallidos. Espera 30s antes de intentarlo de nuevo.", "Demasiados intentos fallidos. Espera 30s antes de intentarlo de nuevo."],
  ] as const)("in %s, %j reads %j", async (language, native, shown) => {
    await i18n.changeLanguage(language);
    expect(nativeText(native)).toBe(shown);
  });

  it("leaves a value holding regular-expression signs as it came", async () => {
    await i18n.changeLanguage("en");
    expect(nativeText("El ajuste a.b(c)* es confidencial y no se puede leer")).toBe("The setting a.b(c)* is confidential and cannot be read");
  });
});
