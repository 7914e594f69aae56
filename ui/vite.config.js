import path from 'node:path';
import { defineConfig } from 'vite';

// BudouX names in its "browser" field the DOM helper to use in a page; Vite does not apply that
// field to a package with "exports", and the default helper would bundle a whole DOM for Node.
function budouxBrowserDom() {
  return {
    name: 'budoux-browser-dom',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source !== './dom.js' || !importer || !/[\\/]budoux[\\/]module[\\/]/.test(importer)) return null;
      return path.join(path.dirname(importer), 'dom-browser.js');
    },
  };
}

// The shell serves dist/ under its own scheme: relative asset paths, one script and one style sheet.
export default defineConfig({
  base: './',
  plugins: [budouxBrowserDom()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    environment: 'node',
    include: ['test/**/*.test.js'],
    testTimeout: 30000,
    hookTimeout: 120000,
  },
});
