import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The build splits the front end into the entry script (the splash's, a few hundred bytes), the
// files the application loads once the splash is painted (core, vendor, shortcuts, api, the
// module loader and the style sheet) and those fetched on demand (the screens imported with
// import(), the browser opener `shell`, the QR code drawing); names carry an eight-character
// content hash. The style sheet goes with the application's script rather than into the entry
// document, where it would hold the splash's first frame back until it was read and parsed (the
// splash styles itself inline); the module loader applies it before the application's code runs.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: true,
    rolldownOptions: {
      output: {
        // Escaped to ASCII, a script's text is kept one byte per character by the web view's
        // script engine; a single character beyond Latin-1 (an ellipsis, an emoji) would make it
        // keep the whole file as two bytes per character.
        charset: "ascii",
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: (info) =>
          info.names?.some((n) => n.endsWith(".css")) ? "assets/style-[hash:8][extname]" : "assets/[name]-[hash:8][extname]",
        advancedChunks: {
          groups: [
            // Only the second-factor panel draws QR codes: that package goes with it, not into the
            // vendor file every start loads.
            { name: "vendor", test: /node_modules[\\/](?!qrcode\.react[\\/])/, priority: 4 },
            { name: "module-loader", test: /vite\/(preload-helper|modulepreload-polyfill)/, priority: 5 },
            { name: "shell", test: /[\\/]src[\\/]platform[\\/]shell\.ts$/, priority: 4 },
            { name: "core", test: /[\\/]src[\\/]platform[\\/]/, priority: 3 },
            { name: "api", test: /[\\/]src[\\/]api\.ts$/, priority: 3 },
            { name: "shortcuts", test: /[\\/]src[\\/](shortcuts\.ts|i18n[\\/])/, priority: 3 },
          ],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // The suite shares the machine with the native build and test runs; a limit that only
    // catches a hung test, not a slow one.
    testTimeout: 30_000,
  },
});
