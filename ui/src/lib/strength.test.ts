import { expect, it } from "vitest";
import { strengthLevel } from "./strength";

it.each([
  ["Vacía", 0, "empty"],
  ["Muy débil", 0, "veryWeak"],
  ["Débil", 40, "weak"],
  ["Moderada", 60, "moderate"],
  ["Fuerte", 80, "strong"],
  ["Muy fuerte", 100, "veryStrong"],
  // A label the page does not know is read from the score, never shown as it came.
  ["Sehr stark", 90, "veryStrong"],
  ["?", 29, "veryWeak"],
  ["?", 30, "weak"],
  ["?", 84, "strong"],
] as const)("%s with score %i is the level %s", (label, score, level) => {
  expect(strengthLevel({ label, score, color: "#000000" })).toBe(level);
});
