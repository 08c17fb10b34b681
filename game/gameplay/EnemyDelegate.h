#pragma once

namespace vexbolt {

class Enemy;

// What an enemy tells the play screen. The enemy never owns its delegate.
class EnemyDelegate {
public:
    virtual ~EnemyDelegate() = default;

    // The enemy is done: `remove` is true when the player typed its whole text.
    virtual void enemyDidFall(Enemy* enemy, bool remove) = 0;
    // A super boss asks for `count` new child enemies.
    virtual void enemyBossCreateNewChild(int count) { (void)count; }
    // Every child of the super boss was destroyed.
    virtual void enemySuperBossDie() {}
};

} // namespace vexbolt
