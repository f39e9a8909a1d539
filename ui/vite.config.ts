import { defineConfig } from 'vitest/config'

// File names carry no content hash: the native shell embeds ui/dist as a fixed set of files,
// so a rebuild must not change which paths exist.
export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  // The import's worker is a module worker, built on its own: its chunks carry a prefix so
  // that none takes the name of a chunk of the page (both load the converter).
  worker: {
    format: 'es',
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/worker-[name].js',
        assetFileNames: 'assets/worker-[name][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/testing/pageKey.ts'],
    // A test's limit only ends one that hangs: on a loaded or small machine a test that renders
    // screens or runs the office suite takes many times what it takes alone.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
})
