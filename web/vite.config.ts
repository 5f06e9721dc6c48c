import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// The native shell embeds exactly three files: the page, one style sheet and one module script.
// Everything is bundled into that one script (no lazy chunks, no inline preload helper) so the
// page's script-src 'self' policy holds without extra hashes.
export default defineConfig({
  plugins: [vue()],
  base: '/',
  // Compile-time switches of vue and vue-i18n: the interface uses the composition API of
  // vue-i18n only, and no devtools hooks ship.
  define: {
    __VUE_I18N_LEGACY_API__: 'false',
    __VUE_I18N_FULL_INSTALL__: 'true',
    __INTLIFY_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
  },
  server: { port: 1421, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 100000000,
    cssCodeSplit: false,
    // The minifier rewrites colours (#ffffff to #fff, rgba() to hex with alpha), also inside the
    // palette's custom properties, which the interface reads back as written.
    cssMinify: false,
    modulePreload: { polyfill: false },
    // The one script is the whole interface by design (see above) and is read from the
    // executable, never over a network: only a bundle far past its present size is worth a word.
    chunkSizeWarningLimit: 4000,
    rolldownOptions: {
      // The bundler's note that the plugins' callbacks took most of the build's time appears
      // whenever the machine is busy (a build is a few seconds at rest) and tells a user starting
      // the client nothing they can act on. Real warnings and errors still show.
      checks: { bundlerTimings: false },
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index-[hash:8].js',
        assetFileNames: 'assets/index-[hash:8][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    passWithNoTests: true,
    // The component tests mount whole panels; on a loaded two-core machine one can take longer
    // than the default 5 s without anything being wrong, and a hang still ends at this limit.
    testTimeout: 30000,
  },
})
