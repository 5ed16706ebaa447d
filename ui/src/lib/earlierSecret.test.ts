import { expect, it } from "vitest";
import { earlierSecretLines } from "./earlierSecret";

it.each([
  ["a login's password", "s3creta", [{ labelKey: null, value: "s3creta" }]],
  ["a note's text, several lines", "línea 1\nlínea 2", [{ labelKey: null, value: "línea 1\nlínea 2" }]],
  [
    "a card's data, empty fields left out",
    JSON.stringify({ number: "4111111111111111", expiry: "", cvv: "123" }),
    [{ labelKey: "entryDetail.cardNumber", value: "4111111111111111" }, { labelKey: "entryDetail.cvv", value: "123" }],
  ],
  [
    "an identity's data, in the detail's order",
    JSON.stringify({ address: "Calle Mayor 1", id_number: "12345678Z", phone: "600", birth_date: "01/02/1990" }),
    [
      { labelKey: "entryDetail.docNumber", value: "12345678Z" },
      { labelKey: "entryDetail.birthDate", value: "01/02/1990" },
      { labelKey: "entryDetail.phone", value: "600" },
      { labelKey: "entryDetail.address", value: "Calle Mayor 1" },
    ],
  ],
  ["a password that looks like JSON of something else", '{"a":1}', [{ labelKey: null, value: '{"a":1}' }]],
  ["a password starting with a brace", "{no-json", [{ labelKey: null, value: "{no-json" }]],
])("%s", (_name, text, lines) => {
  expect(earlierSecretLines(text)).toEqual(lines);
});
